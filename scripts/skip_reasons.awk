# Reads ctest's JUnit file and prints, for each test that did not run, "NAME: REASON": the
# GoogleTest message after "Skipped", a "skipped: ..." line of a script, or its last line.
function unescape(s) {
  gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'", s); gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s)
  gsub(/&amp;/, "\\&", s)
  return s
}
function flush() {
  if (name != "" && notrun) {
    reason = (gtest != "") ? gtest : (script != "") ? script : last
    if (reason == "") reason = "no reason given"
    print unescape(name) ": " unescape(reason)
  }
  name = ""; notrun = 0; gtest = ""; script = ""; last = ""; after_skipped = 0
}
/<testcase / {
  flush()
  name = $0; sub(/^.*<testcase name="/, "", name); sub(/".*$/, "", name)
  notrun = ($0 ~ /status="notrun"/)
  if ($0 !~ /<system-out>/) next
}
name == "" { next }
{
  line = $0; sub(/^.*<system-out>/, "", line); sub(/<\/system-out>.*$/, "", line)
  if (after_skipped && gtest == "" && line != "") gtest = line
  after_skipped = (line ~ /: Skipped$/)
  if (line ~ /^skipped: /) { script = line; sub(/^skipped: /, "", script) }
  if (line != "" && line !~ /^\[ *SKIPPED *\]/ && line !~ /^\[=+\]|^\[-+\]|^\[ +PASSED/ &&
      line !~ /<\/?(skipped|testcase|failure)/) last = line
}
/<\/testcase>/ { flush() }
END { flush() }
