#!/bin/sh
# Runs a test command next to a stand-in for bluetoothd: a private D-Bus system bus
# (DBUS_SYSTEM_BUS_ADDRESS) on which python3-dbusmock's bluez5 template serves org.bluez with one
# mocked adapter, hci0. Without dbus-daemon or python3-dbusmock the tests are reported skipped.
#   run_with_bluez_mock.sh <test executable> [arguments...]
set -u
# Debian's interpreter: python3-dbusmock is installed for it (a python3 earlier on PATH may lack it).
py=/usr/bin/python3
[ -x "$py" ] || py=python3
if ! command -v dbus-daemon >/dev/null 2>&1 || ! command -v dbus-send >/dev/null 2>&1 \
    || ! "$py" -c 'import dbusmock' >/dev/null 2>&1; then
  echo "[  SKIPPED ] no dbus-daemon or python3-dbusmock here"
  exit 0
fi

dir=$(mktemp -d)
mock_pid=
bus_pid=
cleanup() {
  [ -n "$mock_pid" ] && kill "$mock_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

cat > "$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --fork --print-pid=3 3>"$dir/bus.pid" || exit 1
bus_pid=$(cat "$dir/bus.pid")
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus"

"$py" -m dbusmock --system --template bluez5 >"$dir/mock.log" 2>&1 &
mock_pid=$!

# Wait (at most 30 s) until the mock owns org.bluez.
owned=no
i=0
while [ $i -lt 300 ]; do
  if dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.bluez 2>/dev/null | grep -q 'boolean true'; then
    owned=yes
    break
  fi
  i=$((i + 1))
  sleep 0.1
done
if [ "$owned" != yes ]; then
  echo "the bluez5 mock did not start:" >&2
  cat "$dir/mock.log" >&2
  exit 1
fi
dbus-send --system --print-reply --dest=org.bluez /org/bluez org.bluez.Mock.AddAdapter \
  string:hci0 string:quillet-test >/dev/null || exit 1

QP_BLUEZ_MOCK=1 "$@"
