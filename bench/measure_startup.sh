#!/usr/bin/env bash
# Start-up of the application against two programs built beside it the same way: a Qt Widgets hello world,
# and the floor of the start (startup/start_floor.cpp: the same window doing only what the start must - the
# CJK interface font, the database, the keyring, reachability and the first server requests). For each: time
# from launch to the first mapped window, time until that window first shows content, and resident memory
# 1.5 s after the mapping, on a private Xvfb display, the programs taking turns. Prints every run, then the
# medians, minimums and the ratios to the hello world, and the application's to the floor. Given a second
# build (the code before a change), its application takes its turn too, as "before", and the ratios of the
# application to it are printed as well: same-session figures for a before/after comparison.
#
# Usage: bench/measure_startup.sh [build folder with bin/Quillet_Pro_PC (default build/rel)] [runs (default 9)]
#        [build folder of the code before a change]
# Pin it to cores with taskset to cut noise on a busy machine (the programs then share the same cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/rel}
runs=${2:-9}
app="$build/bin/Quillet_Pro_PC"
before=${3:+$3/bin/Quillet_Pro_PC}
for program in "$app" ${before:+"$before"}; do
  if [[ ! -x "$program" ]]; then
    echo "no application at $program: build it first" >&2
    exit 1
  fi
done
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
yardstick="$build/startup-yardstick"
cmake -S bench/startup -B "$yardstick" -G Ninja -DCMAKE_BUILD_TYPE="${build_type:-Release}" \
  -DCMAKE_CXX_COMPILER="$compiler" > /dev/null
cmake --build "$yardstick" > /dev/null

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. bench/startup/private_xvfb.sh

# Each program starts with an empty home and settings, as on a new user's first start.
run() {
  local home
  home=$(mktemp -d "$work/home.XXXX")
  mkdir -m 700 "$home/run"
  env -i PATH="$PATH" DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    "$yardstick/map_watch" 1500 "$@" 2> /dev/null
}

: > "$work/hello" ; : > "$work/floor" ; : > "$work/before" ; : > "$work/app"
printf '%-8s %12s %12s %12s\n' program "mapped ms" "content ms" "RSS kB"
for i in $(seq "$runs"); do
  for name in hello floor ${before:+before} app; do
    case $name in
      hello) program="$yardstick/hello_world" ;;
      floor) program="$yardstick/start_floor" ;;
      before) program="$(realpath "$before")" ;;
      app) program="$(realpath "$app")" ;;
    esac
    read -r ms content kb < <(run "$program")
    printf '%-8s %12s %12s %12s\n' "$name" "$ms" "$content" "$kb"
    echo "$ms $content $kb" >> "$work/$name"
  done
done

python3 - "$work/hello" "$work/floor" "$work/before" "$work/app" << 'EOF'
import statistics, sys
def load(path):
    rows = [tuple(map(float, line.split())) for line in open(path) if line.strip()]
    return [r[0] for r in rows], [r[1] for r in rows if r[1] >= 0], [r[2] for r in rows]
runs = dict(zip(("hello", "floor", "before", "app"), map(load, sys.argv[1:5])))
if not runs["before"][0]:
    del runs["before"]
med = lambda v: statistics.median(v) if v else float("nan")
low = lambda v: min(v) if v else float("nan")
print()
print(f"{'':11} {'mapped ms':>10} {'min':>7} {'content ms':>11} {'min':>7} {'RSS MB':>8}")
for name, (t, c, m) in runs.items():
    print(f"{name:11} {med(t):10.1f} {low(t):7.1f} {med(c):11.1f} {low(c):7.1f} {med(m) / 1024:8.1f}")
pairs = [("app/hello", "hello"), ("floor/hello", "hello"), ("app/floor", "floor")]
if "before" in runs:
    pairs += [("before/floor", "floor"), ("app/before", "before")]
for name, base in pairs:
    (t, c, m), (bt, bc, bm) = runs[name.split("/")[0]], runs[base]
    print(f"{name:11} {med(t) / med(bt):10.2f} {low(t) / low(bt):7.2f} {med(c) / med(bc):11.2f} "
          f"{low(c) / low(bc):7.2f} {med(m) / med(bm):8.2f}")
print("goals: app/hello mapped at most 1.5; app/floor content at most 1.5 and RSS at most 1.2")
EOF
