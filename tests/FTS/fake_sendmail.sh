#!/bin/sh
# Stand-in for the system's mail program in tests: records its arguments (as a JSON list) and
# the message on its standard input in $FTS_FAKE_MAIL_DIR (args-N.json, mail-N.eml, N from 1),
# waits while a file "hold" exists there, and ends with the code in the file "exit" (0 when
# there is none). A plain shell script, so that it starts at once however busy the machine is.
folder=$FTS_FAKE_MAIL_DIR
number=1
while [ -e "$folder/args-$number.json" ]; do
  number=$((number + 1))
done
cat >"$folder/mail-$number.eml"
list='['
separator=''
for argument in "$@"; do
  quoted=$(printf '%s' "$argument" | sed 's/\\/\\\\/g; s/"/\\"/g')
  list="$list$separator\"$quoted\""
  separator=', '
done
# the list appears whole: a reader never finds it half written
printf '%s]' "$list" >"$folder/args-$number.json.part" && mv "$folder/args-$number.json.part" "$folder/args-$number.json"
while [ -e "$folder/hold" ]; do
  sleep 0.02
done
code=0
if [ -e "$folder/exit" ]; then
  code=$(cat "$folder/exit")
fi
exit "${code:-0}"
