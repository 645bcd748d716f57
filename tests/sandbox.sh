#!/usr/bin/env bash
# Runs a command as root in a private mount namespace over an overlay of the whole root, so
# that every write lands in STATE/upper and the machine itself is untouched.
#   tests/sandbox.sh [--net] STATE command args...
# --net also gives the command a private network namespace with only loopback up.
set -euo pipefail
NET=()
if [ "${1:-}" = --net ]; then NET=(--net); shift; fi
S=$(realpath -m "$1"); shift
mkdir -p "$S/upper" "$S/work" "$S/merged"
exec unshare --mount "${NET[@]}" --fork --propagation private /bin/bash -c '
set -e; S=$1; shift; M=$S/merged
mount -t overlay overlay -o "lowerdir=/,upperdir=$S/upper,workdir=$S/work" "$M"
mount -t proc proc "$M/proc"; mount --rbind /dev "$M/dev"; mount --rbind /sys "$M/sys"
if ip link show lo >/dev/null 2>&1; then ip link set lo up 2>/dev/null || true; fi
exec chroot "$M" "$@"' sandbox "$S" "$@"
