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

. "$(dirname "$0")/private_bus.sh"

dir=$(mktemp -d)
mock_pid=
private_bus_pid=
cleanup() {
  [ -n "$mock_pid" ] && kill "$mock_pid" 2>/dev/null
  [ -n "$private_bus_pid" ] && kill "$private_bus_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

if ! start_private_bus "$dir" "*"; then
  echo "the private system bus did not start:" >&2
  cat "$dir/dbus.log" >&2
  exit 1
fi

"$py" -m dbusmock --system --template bluez5 >"$dir/mock.log" 2>&1 &
mock_pid=$!

if ! wait_for_bus_name org.bluez; then
  echo "the bluez5 mock did not start:" >&2
  cat "$dir/mock.log" >&2
  exit 1
fi
dbus-send --system --print-reply --dest=org.bluez /org/bluez org.bluez.Mock.AddAdapter \
  string:hci0 string:quillet-test >/dev/null || exit 1

QP_BLUEZ_MOCK=1 "$@"
