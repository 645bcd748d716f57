#!/usr/bin/env bash
# Runs a command as root in a private mount namespace over an overlay of the whole root, so
# that every write lands in STATE/upper and the machine itself is untouched.
#   tests/sandbox.sh [--net] [--proc-modules FILE] STATE command args...
# --net also gives the command a private network namespace with only loopback up.
# --proc-modules gives a kernel without a module table one: /proc becomes a read-only
# directory whose entries lead to the real /proc (at /.sandbox-proc), except that "modules"
# holds FILE. Processes are reached through "self" only there, not by their numbers.
set -euo pipefail
NET=()
MODULES=
if [ "${1:-}" = --net ]; then NET=(--net); shift; fi
if [ "${1:-}" = --proc-modules ]; then MODULES=$(realpath "$2"); shift 2; fi
S=$(realpath -m "$1"); shift
mkdir -p "$S/upper" "$S/work" "$S/merged"
exec unshare --mount "${NET[@]}" --fork --propagation private /bin/bash -c '
set -e; S=$1; MODULES=$2; shift 2; M=$S/merged
mount -t overlay overlay -o "lowerdir=/,upperdir=$S/upper,workdir=$S/work" "$M"
mount -t proc proc "$M/proc"; mount --rbind /dev "$M/dev"; mount --rbind /sys "$M/sys"
if [ -n "$MODULES" ]; then
  mkdir -p "$M/.sandbox-proc"; mount --move "$M/proc" "$M/.sandbox-proc"
  mount -t tmpfs -o mode=0755 sandbox-proc "$M/proc"
  for entry in "$M/.sandbox-proc"/*; do
    name=${entry##*/}
    case $name in *[!0-9]*) ln -s "/.sandbox-proc/$name" "$M/proc/$name" ;; esac
  done
  cp "$MODULES" "$M/proc/modules"; mount -o remount,ro "$M/proc"
fi
if ip link show lo >/dev/null 2>&1; then ip link set lo up 2>/dev/null || true; fi
exec chroot "$M" "$@"' sandbox "$S" "$MODULES" "$@"
