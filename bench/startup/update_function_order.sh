#!/usr/bin/env bash
# Writes src/quillet_pro_pc/startup_functions.txt: the functions of the application library that run while
# the application starts and shows its first view, which the linker places together at the front of the
# library's code (see App_runtime in src/quillet_pro_pc/CMakeLists.txt), so a start touches a few hundred
# kilobytes of code pages instead of most of them. A name that no longer exists is skipped by the linker;
# run this again after larger changes to what the start does.
#
# Usage: bench/startup/update_function_order.sh [Release build folder (default build/rel)] [seconds to run after
#        the window is mapped (default 30)]
# Runs the application once under Valgrind's callgrind on a private Xvfb display with an empty home.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/rel}
settle=${2:-30}
app="$build/bin/Quillet_Pro_PC"
out=src/quillet_pro_pc/startup_functions.txt
for tool in valgrind callgrind_control Xvfb xwininfo; do
  command -v "$tool" > /dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[[ -x "$app" ]] || { echo "no application at $app: build it first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill -9 "$app_pid" 2> /dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. bench/startup/private_xvfb.sh

home="$work/home"
mkdir -p "$home/run" && chmod 700 "$home/run"
env -i PATH="$PATH" DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$home" XDG_RUNTIME_DIR="$home/run" \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  valgrind --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file="$work/callgrind.out" \
  "$(realpath "$app")" > "$work/app.log" 2>&1 &
app_pid=$!

# Up to ten minutes for the window under callgrind, then the given time for the first view and its loading.
for _ in $(seq 600); do
  xwininfo -display "$display" -root -children 2> /dev/null | grep -q '"Quillet Pro"' && break
  kill -0 "$app_pid" 2> /dev/null || { cat "$work/app.log" >&2; echo "the application ended" >&2; exit 1; }
  sleep 1
done
xwininfo -display "$display" -root -children | grep -q '"Quillet Pro"' || { echo "no window" >&2; exit 1; }
sleep "$settle"
callgrind_control -d "$app_pid" > /dev/null 2>&1
for _ in $(seq 120); do
  compgen -G "$work/callgrind.out.*" > /dev/null && break
  sleep 1
done
sleep 2  # the dump is written in one go once its file exists; let it finish

python3 - "$work" "$out" << 'PY'
import glob, re, sys
work, out = sys.argv[1], sys.argv[2]
objects, functions, found = {}, {}, set()
for path in glob.glob(work + "/callgrind.out.*"):
    current = called = None
    for line in open(path, errors="replace"):
        m = re.match(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not m:
            continue
        is_call, kind, key, name = m.groups()
        table = objects if kind == "ob" else functions
        if name:
            table[key] = name
        name = table.get(key)
        if kind == "ob":
            if is_call:
                called = name
            else:
                current, called = name, None
            continue
        owner = (called or current) if is_call else current
        called = None if is_call else called
        if owner and owner.endswith("/libApp.so") and name and not name.startswith("0x"):
            found.add(re.sub(r"'\d+$", "", name))  # callgrind marks a function's further contexts with 'N
if len(found) < 100:
    sys.exit(f"only {len(found)} functions of libApp.so were seen: the start did not get far")
with open(out, "w") as f:
    f.write("\n".join(sorted(found)) + "\n")
print(f"{len(found)} functions written to {out}")
PY
