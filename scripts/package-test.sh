#!/usr/bin/env bash
# The Debian packages as a machine gets them. Builds both (scripts/package.sh), checks that each
# holds every file its set-up records and nothing of the tests, runs lintian (no error allowed),
# then in a fresh Debian 12 root, once with systemd absent and once installed but not running (as
# in a container or an image being built): installs them beside Samba and CUPS, has the
# privileged service publish a folder share, removes and purges them, and checks that no unit
# file, share, smb.conf include, group or machine folder of theirs stays, that the users' homes
# are untouched and that no installed ELF file names a path of the build machine.
#
# Needs root (chroot) and the network (the root's packages). MARVANE_BASE_ROOT names a prepared
# minimal root (debootstrap --variant=minbase bookworm) to copy; it is never changed. Without it
# one is made with debootstrap. Nothing is installed on this machine but the tools it runs
# (lintian, debootstrap).
set -euo pipefail
tree="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "package-test: needs root (chroot, mounts)" >&2; exit 2; }

missing=()
for tool in lintian debootstrap; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d /var/tmp/marvane-package-test.XXXXXX)"
cleanup() { rm -rf --one-file-system "$work"; }
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

"$tree/scripts/package.sh"
packages="$tree/build/packages"
desktop="$(ls "$packages"/marvane_*_amd64.deb)"
handheld="$(ls "$packages"/marvane-handheld_*_amd64.deb)"

echo "== contents"
# (the paths alone: names may hold blanks, links lose their targets)
contents() { dpkg-deb -c "$1" | sed -E 's/^([^ ]+ +){5}\.\///; s/ -> .*$//'; }
contents "$desktop" > "$work/desktop.list"
contents "$handheld" > "$work/handheld.list"
# what the set-up records: the registered servers, the privileged service, the help pages
recorded() {
  awk -v width="$1" '$2 == width { print "usr/lib/marvane/" $1 }' "$tree/build/bin/com-servers.txt"
}
{ recorded narrow; printf 'usr/lib/marvane/%s\n' NEB_PWS marvane-desktop marvane-install help.htm \
    "Quick Reference Guide for Desktop.htm"; } > "$work/desktop.want"
{ recorded wide; printf 'usr/lib/marvane/%s\n' MarvaneCE marvane-ce-setup cesetup.so handheld-help.htm \
    quickref.htm; } > "$work/handheld.want"
for package in desktop handheld; do
  while IFS= read -r path; do
    grep -q -x -F "$path" "$work/$package.list" || fail "$package package lacks $path"
  done < "$work/$package.want"
  if grep -i -E '(^|/)(tests?|fake|stub)[^/]*$|/tests?/' "$work/$package.list"; then
    fail "$package package holds test files (above)"
  fi
done
pass "contents checked"

echo "== lintian"
lintian --tag-display-limit 0 "$desktop" "$handheld" > "$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
errors=$(grep -c '^E:' "$work/lintian.txt" || true)
warnings=$(grep -c '^W:' "$work/lintian.txt" || true)
echo "lintian: $errors errors, $warnings warnings"
[ "$errors" -eq 0 ] || fail "lintian reports errors"

base="${MARVANE_BASE_ROOT:-}"
if [ -z "$base" ]; then
  base="$work/base"
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian > "$work/debootstrap.log"
fi

# Runs a shell command in the root, with its own /proc, and no daemon started by a package.
in_root() {
  unshare --mount --pid --fork --mount-proc="$1/proc" chroot "$1" /usr/bin/env -i \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 sh -ec "$2"
}

# A folder share as the privileged service keeps it in its store.
share_record='name=Docs
path=/srv/docs
remark=the documents
type=0
owner=0
acl=1
entry=everyone 1'

scenario() {
  local systemd="$1" root="$work/root-$1"
  echo "== fresh root, systemd $systemd"
  cp -a "$base" "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp "$desktop" "$handheld" "$root/tmp/"
  in_root "$root" "apt-get update -qq && apt-get install -y -qq samba cups-daemon >/dev/null"
  if [ "$systemd" = not-running ]; then
    in_root "$root" "apt-get install -y -qq systemd >/dev/null"
  elif [ -e "$root/usr/bin/systemctl" ]; then
    # (the print server brings systemd along: its systemctl is moved aside, as on a machine without)
    in_root "$root" "dpkg-divert --local --rename --add /usr/bin/systemctl >/dev/null"
  fi
  in_root "$root" "useradd -m alice && echo 'a note of my own' > /home/alice/notes.txt && chown alice: /home/alice/notes.txt"
  cp "$root/etc/samba/smb.conf" "$work/smb.conf.before"
  homes() { (cd "$root/home" && find . -printf '%p %m %u %s\n' | sort && find . -type f -exec md5sum {} + | sort); }
  homes > "$work/homes.before"
  # The root shares this machine's network: with nft in it, installing would change this
  # machine's firewall (the packages' own firewall rules are tested in namespaces instead).
  [ ! -e "$root/usr/sbin/nft" ] || { fail "nft is in the root; installing there would reach this machine's firewall"; return; }

  if in_root "$root" "apt-get install -y /tmp/$(basename "$desktop") /tmp/$(basename "$handheld")" > "$work/install.log" 2>&1; then
    pass "install"
  else
    cat "$work/install.log"; fail "install"
  fi
  grep "marvane-install" "$work/install.log" || true
  [ -f "$root/etc/systemd/system/ZIVEve.service" ] && pass "unit made" || fail "no unit after install"
  grep -q '^marvane:' "$root/etc/group" && pass "group made" || fail "no group marvane"

  # no path of the build machine in any installed ELF file
  local leaked=0
  while IFS= read -r -d '' file; do
    if head -c 4 "$file" | grep -q 'ELF' && strings -a "$file" | grep -F -e "$tree" -e "$(realpath "$tree")" > /dev/null; then
      echo "  $file names a build path"; leaked=1
    fi
  done < <(find "$root/usr/lib/marvane" -type f -print0)
  [ "$leaked" = 0 ] && pass "no build path in the installed ELF files" || fail "build paths in installed files"

  # a folder share in the store; configuring again has the service publish it
  mkdir -p "$root/srv/docs" "$root/var/lib/marvane/shares"
  printf '%s\n' "$share_record" > "$root/var/lib/marvane/shares/docs.share"
  in_root "$root" "/usr/lib/marvane/marvane-install configure" > "$work/configure.log" 2>&1 || {
    cat "$work/configure.log"; fail "configure with a share"; }
  if in_root "$root" "testparm -s 2>/dev/null" | grep -q '^\[Docs\]'; then pass "share published"; else
    cat "$work/configure.log"; fail "the share was not published"; fi

  if in_root "$root" "apt-get remove -y marvane-handheld marvane" > "$work/remove.log" 2>&1; then pass "remove"; else
    fail "remove"; fi
  grep -E "marvane|FAILED" "$work/remove.log" || true
  [ ! -e "$root/etc/systemd/system/ZIVEve.service" ] && pass "no unit after remove" || fail "unit left after remove"
  cmp -s "$work/smb.conf.before" "$root/etc/samba/smb.conf" && pass "smb.conf as before install" ||
    { diff "$work/smb.conf.before" "$root/etc/samba/smb.conf"; fail "smb.conf changed"; }
  if in_root "$root" "testparm -s 2>/dev/null" | grep -q '^\[Docs\]'; then fail "share still served"; else
    pass "no share served"; fi

  if in_root "$root" "apt-get purge -y marvane" > "$work/purge.log" 2>&1; then pass "purge"; else
    cat "$work/purge.log"; fail "purge"; fi
  grep -q '^marvane:' "$root/etc/group" && fail "group left after purge" || pass "group gone"
  [ ! -e "$root/var/lib/marvane" ] && pass "machine folder gone" || fail "machine folder left"
  [ ! -e "$root/usr/lib/marvane" ] && pass "install folder gone" || fail "install folder left: $(ls "$root/usr/lib/marvane")"
  cmp -s "$work/smb.conf.before" "$root/etc/samba/smb.conf" && pass "smb.conf as before install" || fail "smb.conf changed"
  homes > "$work/homes.after"
  cmp -s "$work/homes.before" "$work/homes.after" && pass "homes untouched" ||
    { diff "$work/homes.before" "$work/homes.after"; fail "homes changed"; }
}

# MARVANE_PACKAGE_SCENARIOS: the machines to try (default both)
for machine in ${MARVANE_PACKAGE_SCENARIOS:-absent not-running}; do scenario "$machine"; done

echo "== $failures failures"
[ "$failures" -eq 0 ]
