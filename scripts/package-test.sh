#!/usr/bin/env bash
# The Debian packages as a machine gets them. Builds both (scripts/package.sh), checks that each
# holds every file its set-up records and nothing of the tests, runs lintian (no error allowed,
# no hardening tag on what runs as root), then in a fresh Debian 12 root, once with systemd absent
# (not installed) and once installed but not running (as in a container or an image being built):
# installs them beside Samba, CUPS and nftables, checks that dpkg owns the privileged service's
# unit and bus files, that the firewall table is made and that the diagnostic window's labels are
# drawn no smaller than the build tree's; has the privileged service publish a folder share,
# removes and purges them, and checks that no unit file, bus file, firewall table, share, smb.conf
# include, group or machine folder of theirs stays, that the users' homes are untouched and that
# no installed ELF file names a path of the build machine.
#
# Each root has a network of its own: loopback alone, where a relay for each registry host its apt
# sources name carries port 80 to that host through a socket file. Its apt reaches the registry
# and nothing else; the firewall table the packages make is the namespace's, and this machine's
# ruleset is checked to be the same before and after.
#
# Needs root (chroot, namespaces) and the network (the root's packages). MARVANE_BASE_ROOT names a
# prepared minimal root (debootstrap --variant=minbase bookworm) to copy; it is never changed.
# Without it one is made with debootstrap. Nothing is installed on this machine but the tools it
# runs (lintian, debootstrap, socat, nft, Xvfb, xwd).
set -euo pipefail
tree="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "package-test: needs root (chroot, mounts)" >&2; exit 2; }

missing=()
for tool in lintian:lintian debootstrap:debootstrap socat:socat nft:nftables Xvfb:xvfb xwd:x11-apps \
  xdotool:xdotool; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d /var/tmp/marvane-package-test.XXXXXX)"
# the processes this script starts (relays, namespace holders, the display), ended at exit
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
started_at=$SECONDS
nft list ruleset > "$work/host-ruleset.before"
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
# what runs as root (the programs, the installer's library, the desktop's COM servers regsvr32
# loads to register them, and the libraries of ours they link) is built with the distribution's
# hardening
lintian --pedantic --display-info --tag-display-limit 0 "$desktop" > "$work/lintian-pedantic.txt" 2>&1 || true
servers="$(awk '$2 == "narrow" { gsub(/[.]/, "\\."); printf "|%s", $1 }' "$tree/build/bin/com-servers.txt")"
root_files="NEB_PWS|marvane-install|NEB_INST\\.so|regsvr32|ipsec[a-z0-9]*|lib(lumcore|vrencore|platform_win32|platform_com)\\.so$servers"
# lintian's fortify tag counts calls: a file compiled with fortified calls, whose calls of the C
# library's checked functions all have a buffer the compiler cannot size (or knows to be enough),
# calls no checking variant. The build's copy of such a file shows the fortified wrappers it
# inlined (the CI test test_packages checks the same).
fortified_in_build() { "$tree/scripts/fortified-in-build.sh" "$tree/build/bin/$1"; }
tags=0
while IFS= read -r line; do
  file="$(printf '%s\n' "$line" | grep -o -E 'usr/lib/marvane/[^] ]+' | head -n 1)"
  if [[ "$line" == *hardening-no-fortify-functions* ]] && fortified_in_build "${file#usr/lib/marvane/}"; then
    echo "note: $line (its build shows fortified calls)"
  else
    echo "$line"
    tags=$((tags + 1))
  fi
done < <(grep -E "hardening-[a-z-]+ .*usr/lib/marvane/($root_files)([] ]|\$)" "$work/lintian-pedantic.txt" || true)
if [ "$tags" -gt 0 ]; then
  fail "hardening tags on what runs as root (above)"
else
  pass "no hardening tag on what runs as root"
fi
bus_name="$(grep -o 'usr/share/dbus-1/system-services/[^ ]*\.service$' "$work/desktop.list" | sed 's|.*/||; s|\.service$||')"
[ -n "$bus_name" ] || fail "no bus activation file in the desktop package"

base="${MARVANE_BASE_ROOT:-}"
if [ -z "$base" ]; then
  base="$work/base"
  debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian > "$work/debootstrap.log"
fi

# The network of the root being tested: a namespace held by a sleeping process of ours.
net_holder=""

# Waits up to a minute for a condition (a shell command); false when it never held.
wait_for() {
  local tries=600
  until eval "$1"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Gives the root a network namespace of its own with the relays to the registry hosts of its apt
# sources (each at an address of its own on loopback, named in the root's /etc/hosts).
root_network() {
  local root="$1" name="$2" host number=0 address
  unshare --net sleep infinity &
  net_holder=$!
  started+=("$net_holder")
  wait_for '[ "$(readlink /proc/$net_holder/ns/net)" != "$(readlink /proc/self/ns/net)" ]' ||
    { fail "no network namespace"; return 1; }
  nsenter --net="/proc/$net_holder/ns/net" ip link set lo up
  for host in $(grep -h -o -E 'https?://[^/ ]+' "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/* \
    2>/dev/null | sed -E 's|^https?://||' | sort -u); do
    number=$((number + 1))
    address="127.0.1.$number"
    socat "UNIX-LISTEN:$work/$name-registry-$number.sock,fork,mode=600" "TCP:$host:80" &
    started+=($!)
    wait_for "[ -S '$work/$name-registry-$number.sock' ]" || { fail "no relay to $host"; return 1; }
    nsenter --net="/proc/$net_holder/ns/net" socat "TCP-LISTEN:80,bind=$address,reuseaddr,fork" \
      "UNIX-CONNECT:$work/$name-registry-$number.sock" &
    started+=($!)
    echo "$address $host" >> "$root/etc/hosts"
  done
}

# Runs a shell command in the root, in its network, with its own /proc, and no daemon started by
# a package. With a third argument, the X display of that number is reachable there.
in_root() { (root_exec "$@"); }
root_exec() {
  local display="${3:-}"
  exec nsenter --net="/proc/$net_holder/ns/net" unshare --mount --pid --fork --kill-child --mount-proc="$1/proc" \
    sh -ec 'if [ -n "$2" ]; then mkdir -p "$0/tmp/.X11-unix"; mount --bind /tmp/.X11-unix "$0/tmp/.X11-unix"; fi
      exec chroot "$0" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        LC_ALL=C.UTF-8 HOME=/root ${2:+DISPLAY=:$2} sh -ec "$1"' "$1" "$2" "$display"
}

# The display the diagnostic window is drawn on, and the height of its labels' text read back from
# the window's pixels (an X window dump): the tallest glyph, dark grey or black pixels joined, no
# larger than a letter.
display_number=""
start_display() {
  local numbers="$work/display.number"
  exec {display_fd}> "$numbers"
  Xvfb -displayfd "$display_fd" -nolisten tcp -noreset -screen 0 1024x768x24 2>/dev/null &
  started+=($!)
  exec {display_fd}>&-
  wait_for "[ -s '$numbers' ]" || { fail "Xvfb did not start"; return 1; }
  display_number="$(head -n1 "$numbers")"
}

glyph_height() {
  python3 - "$1" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header, width, height, order, bpp, line, colours = fields[0], fields[4], fields[5], fields[7], fields[11], fields[12], fields[19]
pixels = data[header + 12 * colours:]
endian = "<" if order == 0 else ">"
step = bpp // 8
def dark(x, y):
    value = int.from_bytes(pixels[y * line + x * step:y * line + x * step + step], "little" if order == 0 else "big")
    r, g, b = (value >> 16) & 255, (value >> 8) & 255, value & 255
    # (the labels' text: black, grey where smoothed; not the coloured caption or icon)
    return r + g + b < 3 * 96 and max(r, g, b) - min(r, g, b) < 24
seen = set()
tallest = 0
for y in range(height):
    for x in range(width):
        if (x, y) in seen or not dark(x, y):
            continue
        stack, top, bottom, left, right = [(x, y)], y, y, x, x
        seen.add((x, y))
        while stack:
            px, py = stack.pop()
            top, bottom, left, right = min(top, py), max(bottom, py), min(left, px), max(right, px)
            for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                if 0 <= nx < width and 0 <= ny < height and (nx, ny) not in seen and dark(nx, ny):
                    seen.add((nx, ny))
                    stack.append((nx, ny))
        glyph_width, glyph_height = right - left + 1, bottom - top + 1
        # (frames and lines are longer than any letter)
        if glyph_width <= 24 and glyph_height <= 24:
            tallest = max(tallest, glyph_height)
print(tallest)
PYTHON
}

# Shows the diagnostic window with the command (in the root, or here with no root), dumps its
# pixels into the file and closes it; false when no window came.
diagnostic_window() {
  local root="$1" command="$2" dump="$3" runner window
  if [ -n "$root" ]; then
    root_exec "$root" "$command" "$display_number" > "$work/diagnostic.log" 2>&1 &
  else
    env DISPLAY=":$display_number" sh -c "exec $command" > "$work/diagnostic.log" 2>&1 &
  fi
  runner=$!
  window=""
  wait_for "window=\$(DISPLAY=:$display_number xdotool search --onlyvisible --name . 2>/dev/null | head -n1); [ -n \"\$window\" ]" || true
  sleep 1 # (drawn)
  [ -z "$window" ] || DISPLAY=":$display_number" xwd -silent -id "$window" > "$dump" || window=""
  # (the root's runner ignores a plain kill while it waits: killed, it takes the root's processes along)
  kill -KILL "$runner" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  wait_for "[ -z \"\$(DISPLAY=:$display_number xdotool search --onlyvisible --name . 2>/dev/null)\" ]" || true
  [ -n "$window" ] || { cat "$work/diagnostic.log"; return 1; }
}

# A folder share as the privileged service keeps it in its store.
share_record='name=Docs
path=/srv/docs
remark=the documents
type=0
owner=0
acl=1
entry=everyone 1'

# The files of the privileged service the desktop package ships, as the root's paths.
service_files() {
  printf '%s\n' /lib/systemd/system/ZIVEve.service "/usr/share/dbus-1/system-services/$bus_name.service" \
    "/usr/share/dbus-1/system.d/$bus_name.conf"
}
# Where a registration of its own would write them (none may be there with the package).
own_service_files() {
  printf '%s\n' /etc/systemd/system/ZIVEve.service "/usr/local/share/dbus-1/system-services/$bus_name.service" \
    "/etc/dbus-1/system.d/$bus_name.conf"
}
firewall_table="inet marvane_firewall"

scenario() {
  local systemd="$1" root="$work/root-$1" file
  echo "== fresh root, systemd $systemd"
  cp -a "$base" "$root"
  root_network "$root" "$systemd" || return
  printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp "$desktop" "$handheld" "$root/tmp/"
  # (without systemd: nothing that would bring it, recommended or not)
  local recommends=""
  [ "$systemd" = absent ] && recommends="--no-install-recommends"
  in_root "$root" "apt-get update -qq && apt-get install -y -qq $recommends samba cups-daemon nftables >/dev/null"
  if [ "$systemd" = not-running ]; then
    in_root "$root" "apt-get install -y -qq systemd >/dev/null"
  fi
  in_root "$root" "useradd -m alice && echo 'a note of my own' > /home/alice/notes.txt && chown alice: /home/alice/notes.txt"
  cp "$root/etc/samba/smb.conf" "$work/smb.conf.before"
  homes() { (cd "$root/home" && find . -printf '%p %m %u %s\n' | sort && find . -type f -exec md5sum {} + | sort); }
  homes > "$work/homes.before"

  if in_root "$root" "apt-get install -y $recommends /tmp/$(basename "$desktop") /tmp/$(basename "$handheld")" > "$work/install.log" 2>&1; then
    pass "install"
  else
    cat "$work/install.log"; fail "install"
  fi
  grep "marvane-install" "$work/install.log" || true
  if [ "$systemd" = absent ]; then
    in_root "$root" "! dpkg-query -W -f '\${Status}' systemd 2>/dev/null | grep -q installed" && [ ! -e "$root/bin/systemctl" ] &&
      pass "systemd not installed" || fail "systemd came into the root without it"
  fi
  while IFS= read -r file; do
    if in_root "$root" "dpkg -S '$file'" | grep -q "^marvane: $file\$"; then pass "dpkg owns $file"; else
      fail "$file not the package's"; fi
  done < <(service_files)
  while IFS= read -r file; do
    [ ! -e "$root$file" ] || fail "the registration wrote $file beside the package's"
  done < <(own_service_files)
  grep -q '^marvane:' "$root/etc/group" && pass "group made" || fail "no group marvane"
  if in_root "$root" "nft list table $firewall_table" > /dev/null 2>&1; then pass "firewall table made"; else
    fail "no firewall table $firewall_table after install"; fi

  # no path of the build machine in any installed ELF file
  local leaked=0
  while IFS= read -r -d '' file; do
    if head -c 4 "$file" | grep -q 'ELF' && strings -a "$file" | grep -F -e "$tree" -e "$(realpath "$tree")" > /dev/null; then
      echo "  $file names a build path"; leaked=1
    fi
  done < <(find "$root/usr/lib/marvane" -type f -print0)
  [ "$leaked" = 0 ] && pass "no build path in the installed ELF files" || fail "build paths in installed files"

  # the diagnostic window's labels, drawn with the fonts the packages brought
  if diagnostic_window "$root" marvane-diagnostic "$work/diagnostic-$systemd.xwd"; then
    local height
    height="$(glyph_height "$work/diagnostic-$systemd.xwd")"
    if [ "$height" -ge "$tree_glyph_height" ]; then
      pass "diagnostic labels $height pixels high (build tree: $tree_glyph_height)"
    else
      fail "diagnostic labels $height pixels high, the build tree's $tree_glyph_height"
    fi
  else
    fail "no diagnostic window in the root"
  fi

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
  if grep -E "^(marvane|ZIVEve|NEB_PWS)" "$work/remove.log" | grep -v -E "^(marvane-install|marvane-handheld): |^(marvane|marvane-handheld) "; then
    fail "removal messages without the installer's prefix (above)"
  fi
  while IFS= read -r file; do
    [ ! -e "$root$file" ] && [ ! -L "$root$file" ] || fail "$file left after remove"
  done < <(service_files; own_service_files)
  [ ! -e "$root/lib/systemd/system/ZIVEve.service" ] && [ ! -e "$root/etc/systemd/system/ZIVEve.service" ] &&
    pass "no unit after remove" || fail "unit left after remove"
  if in_root "$root" "nft list table $firewall_table" > /dev/null 2>&1; then fail "firewall table left after remove"; else
    pass "firewall table gone"; fi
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
  kill "$net_holder" 2>/dev/null || true
}

# The build tree's diagnostic window, the measure for the installed ones.
start_display
tree_glyph_height=0
tree_home="$work/tree-home"
mkdir -p "$tree_home"
if diagnostic_window "" "env HOME='$tree_home' MARVANE_HOME='$tree_home/device' '$tree/build/bin/marvane-diagnostic'" "$work/diagnostic-tree.xwd"; then
  tree_glyph_height="$(glyph_height "$work/diagnostic-tree.xwd")"
  echo "build tree's diagnostic labels: $tree_glyph_height pixels high"
  [ "$tree_glyph_height" -gt 0 ] || fail "no text in the build tree's diagnostic window"
else
  fail "no diagnostic window from the build tree"
fi

# MARVANE_PACKAGE_SCENARIOS: the machines to try (default both)
for machine in ${MARVANE_PACKAGE_SCENARIOS:-absent not-running}; do scenario "$machine"; done

nft list ruleset > "$work/host-ruleset.after"
cmp -s "$work/host-ruleset.before" "$work/host-ruleset.after" && pass "this machine's firewall ruleset as before" ||
  { diff "$work/host-ruleset.before" "$work/host-ruleset.after"; fail "this machine's firewall ruleset changed"; }

echo "== $failures failures ($((SECONDS - started_at)) s)"
[ "$failures" -eq 0 ]
