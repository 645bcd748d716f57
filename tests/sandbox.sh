#!/usr/bin/env bash
# Runs a command as root in a private mount namespace over an overlay of the whole root, so
# that every write lands in STATE/upper and the machine itself is untouched.
#   tests/sandbox.sh [--net] [--proc-modules FILE] [--layer DIR] STATE command args...
# --net also gives the command a private network namespace with only loopback up.
# --layer lays the tree DIR over the host's root (a copy of it, made inside), as if the host
# held its files: a test plants there what another run may have left on a machine, without
# touching the machine.
# --proc-modules gives a kernel without a module table one: /proc becomes a read-only
# directory whose entries lead to the real /proc (at /.sandbox-proc), except that "modules"
# holds FILE. Processes are reached through "self" only there, not by their numbers.
# The kernel's own trees are not the host's to change: /sys is a read-only sysfs of its own,
# and /dev a private directory holding the host's null, zero, full, random, urandom and tty
# nodes, a private pts instance (with its ptmx) and a private shm.
set -euo pipefail
NET=()
MODULES=
LAYER=
while :; do
  case ${1:-} in
    --net) NET=(--net); shift ;;
    --proc-modules) MODULES=$(realpath "$2"); shift 2 ;;
    --layer) LAYER=$(realpath "$2"); shift 2 ;;
    *) break ;;
  esac
done
S=$(realpath -m "$1"); shift
mkdir -p "$S/upper" "$S/work" "$S/merged"
[ -z "$LAYER" ] || mkdir -p "$S/layer"
exec unshare --mount "${NET[@]}" --fork --propagation private /bin/bash -c '
set -e; S=$1; NET=$2; MODULES=$3; LAYER=$4; shift 4; M=$S/merged
LOWER=/
if [ -n "$LAYER" ]; then
  # The overlay refuses a lower layer inside another one of the same file system: the copy
  # lies on a file system of its own.
  mount -t tmpfs -o mode=0755 sandbox-layer "$S/layer"
  cp -a "$LAYER/." "$S/layer/"
  LOWER=$S/layer:/
fi
mount -t overlay overlay -o "lowerdir=$LOWER,upperdir=$S/upper,workdir=$S/work" "$M"
mount -t proc proc "$M/proc"
if [ -n "$MODULES" ]; then
  mkdir -p "$M/.sandbox-proc"; mount --move "$M/proc" "$M/.sandbox-proc"
  mount -t tmpfs -o mode=0755 sandbox-proc "$M/proc"
  for entry in "$M/.sandbox-proc"/*; do
    name=${entry##*/}
    case $name in *[!0-9]*) ln -s "/.sandbox-proc/$name" "$M/proc/$name" ;; esac
  done
  cp "$MODULES" "$M/proc/modules"; mount -o remount,ro "$M/proc"
fi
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
exec chroot "$M" "$@"' sandbox "$S" "${NET[*]:-}" "$MODULES" "$LAYER" "$@"
