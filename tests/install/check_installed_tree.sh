#!/bin/sh
# Installs the build into a temporary prefix and checks the tree (see CMakeLists.txt).
# Usage: check_installed_tree.sh <build folder> <source folder> <xvfb-run> <screenshot helper>
set -eu
export LC_ALL=C
build=$1 source=$2 xvfb_run=$3 screenshot=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$prefix/.install.log" || { cat "$prefix/.install.log"; fail "cmake --install"; }
rm "$prefix/.install.log"

# One private folder with the executable, the application library and the plug-ins; the command is a
# relative link to the executable, so the tree works wherever it is put.
private="$prefix/lib/quillet-pro"
expected="Quillet_Pro_PC libApp.so libfluxon_component.so libhostspool_plugin.so libnorvo_printer_plugin.so librasterpage_plugin.so libweb_view.so"
found=$(cd "$private" && ls | tr '\n' ' ' | sed 's/ $//')
[ "$found" = "$expected" ] || fail "lib/quillet-pro holds '$found', not '$expected'"
[ -L "$prefix/bin/quillet-pro" ] || fail "bin/quillet-pro is not a symbolic link"
[ "$(readlink "$prefix/bin/quillet-pro")" = ../lib/quillet-pro/Quillet_Pro_PC ] ||
  fail "bin/quillet-pro points to $(readlink "$prefix/bin/quillet-pro")"

# Every ELF file: no RPATH, a RUNPATH only of $ORIGIN, no folder of the build in its dynamic section.
elf_count=0
for file in $(find "$prefix" -type f); do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = 177ELF ] || continue
  elf_count=$((elf_count + 1))
  dynamic=$(readelf -d "$file")
  if printf '%s\n' "$dynamic" | grep -q '(RPATH)'; then fail "$file has an RPATH"; fi
  runpath=$(printf '%s\n' "$dynamic" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in '' | '$ORIGIN') ;; *) fail "$file has the RUNPATH $runpath" ;; esac
  if printf '%s\n' "$dynamic" | grep -qF -e "$build" -e "$source"; then fail "$file names a build folder"; fi
  # Every symbol it refers to is in the libraries it names: a missing one ends the application where it
  # is first called, or keeps it from starting at all when it binds at load (as the package does).
  undefined=$(ldd -r "$file" 2>&1 | grep 'undefined symbol' || true)
  [ -z "$undefined" ] || fail "$file refers to symbols no library it names has: $undefined"
done
[ "$elf_count" -eq 7 ] || fail "$elf_count ELF files installed, not 7"
[ "$(readelf -d "$private/Quillet_Pro_PC" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')" = '$ORIGIN' ] ||
  fail "the executable does not look for its plug-in libraries in its own folder"

# Started through the link, from another working directory with an empty HOME, on a virtual X server:
# its window has the class the desktop entry matches windows by, and an icon.
window_class=$(sed -n 's/^StartupWMClass=//p' "$prefix"/share/applications/*.desktop)
[ -n "$window_class" ] || fail "the desktop entry names no window class"
"$xvfb_run" -a -s "-screen 0 1440x900x24" "$screenshot" "$prefix/bin/quillet-pro" installed_main_window_xvfb.png \
  "$window_class"
echo "installed tree checked: $elf_count ELF files"
