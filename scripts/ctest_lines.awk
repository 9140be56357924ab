# Turns ctest's output into one short line per test (at most 100 columns) and passes everything
# else that matters through: the output of a failed test, which --output-on-failure prints right
# after its line. ctest's own closing summary is dropped; the counts go to the file COUNTS as
# "passed failed skipped", the failed tests' names to FAILED, one a line.
# usage: ctest ... | awk -v counts=FILE -v failed=FILE -f ctest_lines.awk
function flush_blanks() { for (; blanks > 0; blanks--) print "" }
BEGIN { passed = 0; nfailed = 0; skipped = 0; done = 0; blanks = 0; printf "" > failed }
done { next }
# Blank lines are kept only between lines that are shown, not before the closing summary.
/^$/ { blanks++; next }
/^[0-9]+% tests passed, / { done = 1; next }
/^Internal ctest changing into directory|^Test project |^ *Start +[0-9]+: / { next }
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
  line = $0
  sub(/^ +/, "", line)
  count = line; sub(/ .*/, "", count)
  rest = line; sub(/^[^:]*: /, "", rest)
  seconds = rest
  if (match(seconds, /[0-9.]+ sec$/)) { seconds = substr(seconds, RSTART); sub(/ sec$/, "", seconds) }
  else seconds = ""
  # The name is padded with a blank and a row of dots up to the status.
  name = rest; sub(/ \.+(\*\*\*| ).*$/, "", name)
  status = rest; sub(/^.* \.+/, "", status); sub(/ +[0-9.]+ sec$/, "", status)
  sub(/^\*\*\*/, "", status); sub(/^ +/, "", status)
  if (status == "Passed") { word = "ok"; passed++ }
  else if (status == "Skipped" || status ~ /^Not Run/) { word = "skipped"; skipped++ }
  else { word = (status ~ /^Timeout/) ? "TIMEOUT" : "FAILED"; nfailed++; print name >> failed }
  width = 100 - 29  # what the count, the word and the time take
  if (length(name) > width) name = substr(name, 1, width - 3) "..."
  flush_blanks()
  printf "%9s %-8s %7ss  %s\n", count, word, seconds, name
  next
}
{ flush_blanks(); print }
END { print passed, nfailed, skipped > counts }
