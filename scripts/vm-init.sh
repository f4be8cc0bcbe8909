#!/bin/sh
# The first stage of the guest of scripts/vm-run.sh (the initramfs' /init, run by busybox): mounts
# the machine's root read-only under a tmpfs overlay and hands over to vm-guest.sh inside it.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
while read -r ko; do insmod "/modules/$ko" || echo "init: $ko did not load"; done < /modules/order
fail() { echo "init: $*"; echo o > /proc/sysrq-trigger; sleep 60; }
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,multidevs=remap,ro hostroot /lower \
  || fail "the shared root did not mount"
mount -t tmpfs -o mode=755 tmpfs /upper
mkdir -p /upper/data /upper/work
mount -t overlay -o lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work overlay /newroot \
  || fail "the overlay did not mount"
mkdir -p /newroot/share
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 share /newroot/share \
  || fail "the command's share did not mount"
exec switch_root /newroot /bin/sh /share/guest
