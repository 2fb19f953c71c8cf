#!/bin/sh
# Plays zenity's file selection for the file-dialog tests, from the files its test put beside it:
# "output" is printed, "status" is the exit status, and "signal" (when present) ends it by that
# signal instead. Its arguments are written to "arguments", one a line.
here=$(dirname "$0")
printf '%s\n' "$@" > "$here/arguments"
if [ -f "$here/signal" ]; then
    kill -s "$(cat "$here/signal")" $$
fi
cat "$here/output"
exit "$(cat "$here/status")"
