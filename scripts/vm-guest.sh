#!/bin/sh
# The second stage of the guest of scripts/vm-run.sh, in the shared root: the usual file systems,
# the kernel's modules, then the command; its exit status goes back through the share, and the
# guest powers off.
mount -t proc proc /proc
mount -t sysfs sysfs /sys
# The module tree first: the cache may lie under a folder the fresh file systems below hide.
{ read -r version; read -r modules; } < /share/modules
mkdir -p "/lib/modules/$version"
mount --bind "$modules" "/lib/modules/$version"
# So may the checkout (a clone under /tmp): held aside now, put back where they hid it.
IFS= read -r checkout < /share/checkout
mkdir -p /.checkout
mount --bind "$checkout" /.checkout
mount -t devtmpfs devtmpfs /dev
# The links a device manager makes elsewhere (devtmpfs has none): process substitution needs /dev/fd.
ln -sfn /proc/self/fd /dev/fd
ln -sfn /proc/self/fd/0 /dev/stdin
ln -sfn /proc/self/fd/1 /dev/stdout
ln -sfn /proc/self/fd/2 /dev/stderr
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t tmpfs -o mode=755 tmpfs /run
if [ ! -d "$checkout" ]; then mkdir -p "$checkout" && mount --bind /.checkout "$checkout"; fi
mount -t cgroup2 cgroup2 /sys/fs/cgroup 2>/dev/null
mount -t debugfs debugfs /sys/kernel/debug 2>/dev/null
echo /sbin/modprobe > /proc/sys/kernel/modprobe
hostname marvane-vm
ip link set lo up
bash /share/command < /dev/null
echo $? > /share/status
sync
echo 0 > /proc/sys/kernel/printk
# Straight off: no service manager runs here to stop things in order.
/share/busybox poweroff -f
echo o > /proc/sysrq-trigger
sleep 60
