#!/bin/sh
# Drives the running program from the shell: reads message NUMBER, takes it to CHANNEL (the active
# channel when none is given), waits SECONDS (default 0) and erases the output again. With FIELD and
# TEXT, the template field FIELD of the message gets the text before the take.
#   read-take-erase.sh NUMBER [CHANNEL] [SECONDS] [FIELD TEXT]
# kesto-auto is looked for beside this script, then on the PATH.
set -e
here=$(dirname "$0")
auto=kesto-auto
[ -x "$here/kesto-auto" ] && auto="$here/kesto-auto"
[ $# -ge 1 ] && [ $# -ne 4 ] && [ $# -le 5 ] || { echo "usage: $0 NUMBER [CHANNEL] [SECONDS] [FIELD TEXT]" >&2; exit 1; }
"$auto" wait-ready
"$auto" read "$1"
[ $# -lt 5 ] || "$auto" field "$4" "$5"
if [ -n "${2:-}" ]; then "$auto" take "$2"; else "$auto" take; fi
[ "${3:-0}" = 0 ] || sleep "$3"
"$auto" erase EraseAllOutput
