#!/bin/bash
# The registration tool of the test package set, at
# <product library directory>/EnlisterTool/Enlister (the test agent package ships it; the
# strategies' sandbox tests install it). It knows no cloud: without MVTEST_RECORD=1 in its
# environment it records nothing and fails every call, so that a run that registers shows
# the failed registration its user would see. With MVTEST_RECORD=1 (which only the tests set,
# inside their sandbox) every call is recorded in /mvtest/enlister/<n>/, n counting the calls
# from 1:
#   argv      one argument a line
#   options   a copy of the file after "-f", byte for byte, when there is one
#   mode      that file's octal mode
#   env       the environment, one variable a line
#   stdin     what its standard input is
# and answered from /mvtest/enlister/scenario, one line a call "<status>[ <output>]" (the
# last line again once they are used up; without a scenario: status 0, no output). The
# output is written without a line end.
if [ "${MVTEST_RECORD:-}" != 1 ]; then
  printf '%s' "This test package set has no registration tool: run the setup with --skip-registration."
  exit 1
fi
dir=/mvtest/enlister
mkdir -p "$dir"
n=1
while ! mkdir "$dir/$n" 2>/dev/null; do n=$((n + 1)); done
call=$dir/$n
printf '%s\n' "$@" >"$call/argv"
env >"$call/env"
readlink /proc/self/fd/0 >"$call/stdin"
if [ "$1" = -f ] && [ -f "$2" ]; then
  cp "$2" "$call/options"
  stat -c %a "$2" >"$call/mode"
fi
status=0
output=
if [ -s "$dir/scenario" ]; then
  lines=$(grep -c '' "$dir/scenario")
  pick=$n
  [ "$pick" -gt "$lines" ] && pick=$lines
  line=$(sed -n "${pick}p" "$dir/scenario")
  status=${line%% *}
  [ "$status" != "$line" ] && output=${line#* }
fi
printf '%s' "$output"
exit "$status"
