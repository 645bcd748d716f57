#!/usr/bin/env bash
# Runs a command as root in a private mount namespace over an overlay of the whole root, so
# that every write lands in STATE/upper and the machine itself is untouched.
#   tests/sandbox.sh [--net] STATE command args...
# --net also gives the command a private network namespace with only loopback up.
# The kernel's own trees are not the host's to change: /sys is a read-only sysfs of its own,
# and /dev a private directory holding the host's null, zero, full, random, urandom and tty
# nodes, a private pts instance (with its ptmx) and a private shm.
set -euo pipefail
NET=()
if [ "${1:-}" = --net ]; then NET=(--net); shift; fi
S=$(realpath -m "$1"); shift
mkdir -p "$S/upper" "$S/work" "$S/merged"
exec unshare --mount "${NET[@]}" --fork --propagation private /bin/bash -c '
set -e; S=$1; NET=$2; shift 2; M=$S/merged
mount -t overlay overlay -o "lowerdir=/,upperdir=$S/upper,workdir=$S/work" "$M"
mount -t proc proc "$M/proc"
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$M/sys"
mount -t tmpfs -o mode=0755,nosuid devices "$M/dev"
for node in null zero full random urandom tty; do
  touch "$M/dev/$node"; mount --bind "/dev/$node" "$M/dev/$node"
done
mkdir -m 0755 "$M/dev/pts"; mkdir -m 1777 "$M/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$M/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$M/dev/shm"
ln -s pts/ptmx "$M/dev/ptmx"; ln -s /proc/self/fd "$M/dev/fd"
ln -s /proc/self/fd/0 "$M/dev/stdin"; ln -s /proc/self/fd/1 "$M/dev/stdout"
ln -s /proc/self/fd/2 "$M/dev/stderr"
# In a network of its own loopback starts down; without it every fake server is unreachable.
if [ -n "$NET" ] && ! ip link set lo up; then
  echo "sandbox: cannot bring loopback up in the private network (ip from iproute2)" >&2
  exit 125
fi
exec chroot "$M" "$@"' sandbox "$S" "${NET[*]:-}" "$@"
