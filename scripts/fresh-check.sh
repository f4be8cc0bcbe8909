#!/usr/bin/env bash
# Runs the README's test command (.ci/run) in a fresh minimal Debian 12 root, as root, from a
# clone of this checkout's HEAD under a path with a blank, and reports the result: what CI's own
# machine cannot show (a package the install script forgot, a test that leans on this machine).
#
#   sudo scripts/fresh-check.sh [folder]
#
# folder: where the root is made (default: a new folder under /var/tmp); it stays afterwards for
# a look, with the run's output in <folder>/root/fresh-check.log. FRESH_BASE=<folder> copies an
# earlier debootstrap result instead of fetching one; DEBIAN_MIRROR names the mirror;
# FRESH_CCACHE=<folder> lends the root that compiler cache (compilers compared by content), so that
# a repeated check does not compile everything again.
# Needs root, debootstrap (installed when missing) and the network to reach the mirror.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: run as root (debootstrap, chroot and mounts)" >&2; exit 2; }
root="${1:-$(mktemp -d /var/tmp/marvane-fresh.XXXXXX)}"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
clone="/root/marvane checkout"

make_root() {
  if [ -n "${FRESH_BASE:-}" ]; then
    cp -a "$FRESH_BASE/." "$root/"
    return
  fi
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y debootstrap
  debootstrap --variant=minbase bookworm "$root" "$mirror"
}

# Runs a command inside the root, in a mount namespace of its own so that every mount goes with it.
in_root() {
  unshare --mount --fork bash -c '
    set -e
    root="$1"; shift
    mount --make-rprivate /
    # The root is a mount of its own, as on a machine: "ip netns" remounts "/", which fails on
    # a plain folder.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/run"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    cache=()
    if [ -n "${FRESH_CCACHE:-}" ]; then
      mkdir -p "$root/root/.cache/ccache"
      mount --bind "$FRESH_CCACHE" "$root/root/.cache/ccache"
      cache=(CCACHE_DIR=/root/.cache/ccache CCACHE_COMPILERCHECK=content
             CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_NOHASHDIR=1)
    fi
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 "${cache[@]}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
  ' bash "$root" "$@"
}

mkdir -p "$root"
[ -x "$root/usr/bin/apt-get" ] || make_root
in_root bash -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q git ca-certificates' >/dev/null
rm -rf "$root$clone"
git clone -q --no-hardlinks "$src" "$root$clone"
echo "fresh-check: running .ci/run in $root (a clone of $(git -C "$src" rev-parse --short HEAD) at '$clone')"
start=$(date +%s)
status=0
in_root bash -c 'cd "$1" && bash .ci/run' bash "$clone" > "$root/root/fresh-check.log" 2>&1 || status=$?
echo "fresh-check: exit $status after $(( $(date +%s) - start )) s; the output is in $root/root/fresh-check.log"
grep -E "tests passed|The following tests|Failed|\*\*\*" "$root/root/fresh-check.log" | tail -40 || true
exit "$status"
