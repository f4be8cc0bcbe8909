#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Quick when all is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config mold
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev zlib1g-dev libssl-dev libsqlite3-dev nlohmann-json3-dev
  iproute2 tzdata openssl gzip
  libsdbus-c++-dev dbus
  libical-dev libidn2-dev
  busybox nftables iptables iw
  libacl1-dev passwd
  qt6-base-dev fonts-wine fonts-dejavu-core locales
  python3
  libcups2-dev cups-daemon cups-client
  samba smbclient
  libxss-dev
  xvfb x11-xkb-utils xdotool libxcb1-dev libx11-dev libxfixes-dev
  libharfbuzz-dev libfribidi-dev libfontconfig-dev libfreetype-dev x11-xserver-utils
  openbox xdg-utils adwaita-icon-theme
  librsvg2-bin tango-icon-theme libpng-dev
  dpkg-dev file
  qemu-system-x86 kmod cpio
)
# The firewall tests run these in namespaces of their own; on this machine they must neither run
# nor start at boot (see install_firewalls).
firewalls=(firewalld ufw)

# The window layer's locale tests read these locales from the C library; hu_HU writes the year
# first in its long dates.
ensure_locales() {
  local want=(en_US.UTF-8 de_DE.UTF-8 hu_HU.UTF-8) gen=0
  for l in "${want[@]}"; do
    locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" && continue
    [ -w /etc/locale.gen ] || [ "$(id -u)" -eq 0 ] || continue
    grep -q "^${l} UTF-8" /etc/locale.gen 2>/dev/null || echo "${l} UTF-8" >> /etc/locale.gen
    gen=1
  done
  if [ "$gen" = 1 ] && command -v locale-gen >/dev/null; then locale-gen >/dev/null; fi
  return 0
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# firewalld's package enables its unit and, under systemd, starts it; ufw's ships disabled
# (ENABLED=no). A policy-rc.d that refuses every start keeps firewalld from starting while it is
# installed, and its unit is disabled afterwards, so that the machine's own traffic is never
# filtered by it.
install_firewalls() {
  local policy=/usr/sbin/policy-rc.d ours=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    ours=1
  fi
  $SUDO apt-get install -y --no-install-recommends "$@" || { [ "$ours" = 0 ] || $SUDO rm -f "$policy"; return 1; }
  [ "$ours" = 0 ] || $SUDO rm -f "$policy"
  if command -v deb-systemd-helper >/dev/null; then
    $SUDO env DPKG_MAINTSCRIPT_PACKAGE=firewalld deb-systemd-helper disable firewalld.service >/dev/null 2>&1 || true
  fi
}

missing=() missing_firewalls=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${firewalls[@]}"; do installed "$p" || missing_firewalls+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_firewalls[@]} -eq 0 ] && { ensure_locales; exit 0; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
[ ${#missing[@]} -eq 0 ] || $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
[ ${#missing_firewalls[@]} -eq 0 ] || install_firewalls "${missing_firewalls[@]}"
ensure_locales
