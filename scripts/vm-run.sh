#!/usr/bin/env bash
# Runs one command inside a virtual machine of Debian 12's own kernel and returns its exit status.
#
#   scripts/vm-run.sh [--] command [arguments...]
#
# The tests of the kernel's own features (ESP, XFRM, the wireless simulator...) need a kernel that
# has them and loads modules; the machines that build this project may run another one. The guest
# boots the current linux-image-6.1.0-*-amd64 package (fetched with apt-get download and unpacked,
# never installed) under qemu, without KVM where there is none. This machine's root is shared
# read-only over 9p under a tmpfs overlay, so the guest sees the same programs and the same build
# tree; everything it writes is lost when it stops. The kernel's modules are bound at
# /lib/modules/<version> and loaded on demand by the root's own modprobe.
#
# The command runs as root in the current folder with the caller's environment, plus
# MARVANE_IN_VM=1 (the test support then counts a skipped test as a failure). The guest has no
# network card; its standard input is empty; its output is shown as it comes.
#
# Settings (environment): MARVANE_VM_CPUS (2), MARVANE_VM_MEMORY (megabytes, 3072),
# MARVANE_VM_TIMEOUT (seconds until the guest is stopped, 3600), MARVANE_VM_CACHE (where the
# packages and the initramfs are kept, /var/cache/marvane-vm).
set -euo pipefail

[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [--] command [arguments...]" >&2; exit 2; }

cache="${MARVANE_VM_CACHE:-/var/cache/marvane-vm}"
cpus="${MARVANE_VM_CPUS:-2}"
memory="${MARVANE_VM_MEMORY:-3072}"
timeout_s="${MARVANE_VM_TIMEOUT:-3600}"
here="$(cd "$(dirname "$0")" && pwd)"

# The kernel package the Debian archive offers now; an earlier one from the cache where the archive
# cannot be asked.
kernel_package() {
  local pkg
  pkg="$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-6/ { print $2; exit }')"
  if [ -z "$pkg" ]; then
    pkg="$(ls -d "$cache"/linux-image-*/ 2>/dev/null | sort -V | tail -n 1 | xargs -r basename)"
  fi
  [ -n "$pkg" ] || { echo "vm-run: no linux-image-amd64 in the package lists (apt-get update?)" >&2; return 1; }
  echo "$pkg"
}

# Fetches and unpacks the kernel package and busybox-static once; builds the initramfs.
prepare() {
  local pkg="$1" dir="$cache/$1"
  [ -f "$dir/ready" ] && return 0
  mkdir -p "$cache"
  local work
  work="$(mktemp -d "$cache/.prepare.XXXXXX")"
  chmod 755 "$work"
  # Package lists older than the archive name files it no longer has: brought up to date once.
  (cd "$work" && { apt-get download "$pkg" busybox-static || { apt-get update && apt-get download "$pkg" busybox-static; }; } \
    >/dev/null 2>"$work/apt.log") || { cat "$work/apt.log" >&2; rm -rf "$work"; return 1; }
  mkdir "$work/tree" "$work/bb"
  dpkg-deb -x "$work/$pkg"_*.deb "$work/tree"
  dpkg-deb -x "$work"/busybox-static_*.deb "$work/bb"
  local version
  version="$(ls "$work/tree/lib/modules")"
  depmod -b "$work/tree" "$version"
  "$here/vm-initramfs.sh" "$work/tree" "$version" "$work/bb/bin/busybox" "$work/initramfs.cpio.gz"
  rm -f "$work"/*.deb "$work/apt.log"
  mv "$work/bb/bin/busybox" "$work/busybox"
  rm -rf "$work/bb"
  echo "$version" > "$work/version"
  # Another run may have finished the same work meanwhile: keep the first.
  if ! mv -T "$work" "$dir" 2>/dev/null; then rm -rf "$work"; fi
  touch "$dir/ready"
}

# The newest kernel already prepared here.
cached_package() { ls -d "$cache"/linux-image-*/ready 2>/dev/null | sort -V | tail -n 1 | xargs -r dirname | xargs -r basename; }

pkg="$(kernel_package)"
if ! prepare "$pkg"; then
  pkg="$(cached_package)"
  [ -n "$pkg" ] || exit 125
  echo "vm-run: using the kernel kept in $cache/$pkg" >&2
fi
dir="$cache/$pkg"
version="$(cat "$dir/version")"

# The command and its surroundings go to the guest through a small writable share, and its exit
# status comes back the same way.
share="$(mktemp -d "${TMPDIR:-/tmp}/marvane-vm.XXXXXX")"
trap 'rm -rf "$share"' EXIT
{
  echo "#!/bin/sh"
  export -p | grep -vE '^(declare -x |export )(BASH_FUNC_|SHLVL=|OLDPWD=|PWD=|_=|SHELLOPTS=|BASHOPTS=)'
  echo "export MARVANE_IN_VM=1"
  # The guest's /tmp starts empty: a temporary folder named there is made again.
  echo '[ -z "${TMPDIR:-}" ] || mkdir -p "$TMPDIR"'
  printf 'export MARVANE_VM_MODULES=%q\n' "$dir/tree/lib/modules/$version"
  printf 'cd %q || exit 125\n' "$PWD"
  printf 'exec'
  printf ' %q' "$@"
  echo
} | sed 's/^declare -x /export /' > "$share/command"
cp "$here/vm-guest.sh" "$share/guest"
cp "$dir/busybox" "$share/busybox"
printf '%s\n%s\n' "$version" "$dir/tree/lib/modules/$version" > "$share/modules"
# This checkout, which the guest keeps in view wherever it lies (a clone under /tmp, say).
(cd "$here/.." && pwd) > "$share/checkout"
# bash's export -p writes bash-only quoting ($'...'): the guest runs the command file with bash.

accel="tcg,thread=multi"
[ -w /dev/kvm ] && accel="kvm"
status=0
timeout --foreground -k 10 "$timeout_s" qemu-system-x86_64 \
  -accel "$accel" -cpu max -smp "$cpus" -m "$memory" \
  -display none -no-reboot -nic none -serial stdio -monitor none \
  -kernel "$dir/tree/boot/vmlinuz-$version" -initrd "$dir/initramfs.cpio.gz" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1" \
  -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
  -virtfs "local,path=$share,mount_tag=share,security_model=none,multidevs=remap" \
  </dev/null || status=$?
if [ ! -f "$share/status" ]; then
  echo "vm-run: the guest stopped without the command's exit status (qemu: $status)" >&2
  exit 125
fi
exit "$(cat "$share/status")"
