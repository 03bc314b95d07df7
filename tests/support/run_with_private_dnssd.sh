#!/bin/sh
# Runs a command next to a DNS-SD daemon of its own: a private D-Bus bus and an avahi-daemon,
# all inside fresh network, mount and PID namespaces. The only network interfaces there are
# loopback and one end of a veth pair whose other end stays down in the same namespace, so nothing
# is announced beyond this machine, and the system's own D-Bus and Avahi are never touched.
# Everything started here ends with the command.
#
# usage: run_with_private_dnssd.sh AVAHI_ROOT COMMAND [ARG...]
#   AVAHI_ROOT: the folder into which scripts/deps unpacked the avahi-daemon package.
# The command sees the private bus as DBUS_SYSTEM_BUS_ADDRESS, QP_PRIVATE_DNSSD=1, and the name of
# the second interface (address 192.0.2.1) as QP_PRIVATE_DNSSD_SECOND_INTERFACE (empty where none
# could be made). Where this machine cannot build the sandbox (no namespaces, daemon not unpacked),
# the command runs without it and QP_PRIVATE_DNSSD_UNAVAILABLE holds the reason, so that its tests
# can skip and say why.
set -eu
. "$(dirname "$0")/private_bus.sh"

avahi_root=$1
shift
PATH=$PATH:/usr/sbin:/sbin

unavailable() {
    QP_PRIVATE_DNSSD_UNAVAILABLE=$1
    shift
    echo "private DNS-SD unavailable: $QP_PRIVATE_DNSSD_UNAVAILABLE" >&2
    export QP_PRIVATE_DNSSD_UNAVAILABLE
    exec "$@"
}

if [ "${QP_PRIVATE_DNSSD_STAGE:-}" != inside ]; then
    daemon=$avahi_root/usr/sbin/avahi-daemon
    [ -x "$daemon" ] || unavailable "avahi-daemon is not unpacked in $avahi_root (run scripts/deps)" "$@"
    for tool in unshare dbus-daemon dbus-send ip mount; do
        command -v "$tool" >/dev/null 2>&1 || unavailable "$tool is not installed (run scripts/deps)" "$@"
    done
    # As root the namespaces need no user namespace; otherwise this user becomes root inside one.
    namespaces="--mount --net --pid --fork --kill-child"
    if [ "$(id -u)" -ne 0 ] || ! unshare $namespaces true 2>/dev/null; then
        namespaces="--map-root-user $namespaces"
        if ! why=$(unshare $namespaces true 2>&1); then
            unavailable "cannot create namespaces here: $why" "$@"
        fi
    fi
    QP_PRIVATE_DNSSD_STAGE=inside
    export QP_PRIVATE_DNSSD_STAGE
    exec unshare $namespaces -- /bin/sh "$0" "$avahi_root" "$@"
fi
unset QP_PRIVATE_DNSSD_STAGE

# Inside: process 1 of a PID namespace whose end ends every daemon started below. /run becomes a
# private tmpfs (the daemon's pid file and socket live there, and so does everything else of ours).
mount -t tmpfs -o mode=0755 tmpfs /run 2>/dev/null || unavailable "cannot mount a private /run in the namespaces" "$@"
dir=/run/qp-dnssd
mkdir -p /run/avahi-daemon "$dir"
# A /proc of this PID namespace: the processes started here see their own numbers in it (the leak
# checker of sanitizer builds reads /proc/<its own pid>/task). Where it cannot be mounted, leak
# checking is turned off for the command rather than failing on another namespace's numbers.
if ! mount -t proc proc /proc 2>/dev/null; then
    echo "private DNS-SD: no /proc of its own here; leak checking is off for the command" >&2
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    export ASAN_OPTIONS
fi
case "${XDG_RUNTIME_DIR:-}" in
/run/*)
    XDG_RUNTIME_DIR=$dir/xdg
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    ;;
esac

# avahi-daemon looks up its own user even when it keeps the current one; here that user is us.
{ grep -v '^avahi:' /etc/passwd; echo "avahi:x:$(id -u):$(id -g):avahi:/nonexistent:/usr/sbin/nologin"; } >"$dir/passwd"
{ grep -v '^avahi:' /etc/group; echo "avahi:x:$(id -g):"; } >"$dir/group"
mount --bind "$dir/passwd" /etc/passwd
mount --bind "$dir/group" /etc/group

ip link set lo up || unavailable "cannot bring up loopback in the network namespace" "$@"
# A second interface, for services seen on more than one: one end of a veth pair with a
# documentation address; its peer stays down inside the namespace, so whatever is sent there goes
# nowhere. Tests that need it skip when QP_PRIVATE_DNSSD_SECOND_INTERFACE is empty.
second=qp-dnssd0
if ip link add "$second" type veth peer name qp-dnssd1 2>/dev/null &&
    ip link set "$second" multicast on up && ip addr add 192.0.2.1/24 dev "$second"; then
    QP_PRIVATE_DNSSD_SECOND_INTERFACE=$second
else
    QP_PRIVATE_DNSSD_SECOND_INTERFACE=
    echo "private DNS-SD: no second interface (veth pairs unavailable)" >&2
fi
export QP_PRIVATE_DNSSD_SECOND_INTERFACE

cat >"$dir/avahi.conf" <<EOF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo,$second
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-hinfo=no
publish-workstation=no

[reflector]
enable-reflector=no

[rlimits]
EOF

fail() {
    echo "private DNS-SD: $1" >&2
    for log in "$dir"/*.log; do
        echo "--- $log" >&2
        cat "$log" >&2
    done
    exit 1
}

start_private_bus "$dir" org.freedesktop.Avahi || fail "the D-Bus daemon did not start"

libs=$(echo "$avahi_root"/usr/lib/*-linux-*)
LD_LIBRARY_PATH=$libs "$avahi_root/usr/sbin/avahi-daemon" --no-drop-root --no-chroot --no-rlimits --no-proc-title --debug \
    -f "$dir/avahi.conf" >"$dir/avahi.log" 2>&1 &
wait_for_bus_name org.freedesktop.Avahi || fail "avahi-daemon did not take its name on the bus"

QP_PRIVATE_DNSSD=1
export QP_PRIVATE_DNSSD
status=0
"$@" || status=$?
if [ $status -ne 0 ]; then
    # What the daemon saw, for the failure's report.
    echo "--- avahi-daemon log (last 300 lines)" >&2
    tail -n 300 "$dir/avahi.log" >&2
fi
exit $status
