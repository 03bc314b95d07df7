# Sourced by the sandbox scripts: a private D-Bus system bus of their own, and a wait for a name on
# it. Needs dbus-daemon and dbus-send.

# start_private_bus DIR OWN: writes DIR/bus.conf for a system bus listening on DIR/bus on which
# OWN names may be owned ("*" for any), starts dbus-daemon (its log DIR/dbus.log, its process id in
# private_bus_pid), exports DBUS_SYSTEM_BUS_ADDRESS and waits (at most 10 s) for its socket.
# Returns 1 when the bus did not come up.
start_private_bus() {
    cat >"$1/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="$2"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$1/bus.conf" --nofork --nopidfile >"$1/dbus.log" 2>&1 &
    private_bus_pid=$!
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=$1/bus
    export DBUS_SYSTEM_BUS_ADDRESS
    private_bus_tries=0
    until [ -S "$1/bus" ]; do
        private_bus_tries=$((private_bus_tries + 1))
        [ $private_bus_tries -le 100 ] || return 1
        sleep 0.1
    done
}

# wait_for_bus_name NAME: waits (at most 30 s) until NAME has an owner on the system bus; returns 1
# when it never gets one.
wait_for_bus_name() {
    private_bus_tries=0
    until dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q 'boolean true'; do
        private_bus_tries=$((private_bus_tries + 1))
        [ $private_bus_tries -le 300 ] || return 1
        sleep 0.1
    done
}
