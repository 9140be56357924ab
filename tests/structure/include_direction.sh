#!/usr/bin/env bash
# The direction of the includes in the core of the tree at ROOT: console <- storage <- quiz, and
# nothing of the core includes a back end, a tool, a test or a platform's header (POSIX, SDL,
# emscripten, ...): the core's <...> includes are the C++ standard library's own headers, whose
# names have no dot and no slash. Prints each wrong include as FILE:LINE: TEXT and exits 1 when
# there is one.
#   bash include_direction.sh ROOT
set -euo pipefail
root="$1"
status=0
# The folders each core layer may include from, itself first.
declare -A allowed=([console]="console" [storage]="console storage" [quiz]="console storage quiz")
for layer in console storage quiz; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r file; do
    while IFS=: read -r line text; do
      wrong=1
      if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]]; then
        [[ "${BASH_REMATCH[1]}" == *[./]* ]] || wrong=0
      elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]*)/ ]]; then
        for folder in ${allowed[$layer]}; do
          [ "${BASH_REMATCH[1]}" = "$folder" ] && wrong=0
        done
      fi
      if [ "$wrong" -eq 1 ]; then
        echo "${file#"$root"/}:$line: $text"
        status=1
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done
exit "$status"
