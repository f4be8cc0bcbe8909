#!/usr/bin/env bash
# Builds the initramfs of scripts/vm-run.sh: a static busybox, the few modules that mount the
# shared root (virtio, 9p, overlay) and the first stage that mounts it and hands over to
# vm-guest.sh.
#
#   scripts/vm-initramfs.sh <unpacked kernel package> <kernel version> <static busybox> <output>
set -euo pipefail
tree="$1" version="$2" busybox="$3" out="$4"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work"/{bin,dev,proc,sys,lower,upper,newroot,share,modules}
cp "$busybox" "$work/bin/busybox"
ln -s busybox "$work/bin/sh"
# The modules in the order they load, each once.
for m in virtio_pci 9pnet_virtio 9p overlay; do
  /sbin/modprobe -d "$tree" -S "$version" --show-depends "$m" | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' | while read -r ko; do
  cp "$ko" "$work/modules/"
  basename "$ko" >> "$work/modules/order"
done
cp "$here/vm-init.sh" "$work/init"
chmod 755 "$work/init"
(cd "$work" && find . -print0 | cpio --null -o -H newc --quiet | gzip -1) > "$out"
