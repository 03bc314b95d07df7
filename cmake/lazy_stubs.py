#!/usr/bin/env python3
"""Writes x86-64 stubs that load shared libraries on first use.

For each library given, every function of it that the references file (a shared library or an object
file) calls gets a stub of the same name: a jump through a slot of a table. Each slot starts at a small
entry that hands the library's descriptor to qp_lazy_library_bind (src/lazy_load), which loads the
library, fills every slot of its table with the real addresses and continues into the function called.
Linking against the stubs in place of the library (with --as-needed) leaves the library out of the
dynamic section, so it is loaded on the first call instead of at start.

A library the references file uses a data object of (a variable, a type's information or virtual
table) cannot be loaded this way: the generator then fails, naming the library and the objects.

Usage:
  lazy_stubs.py --output FILE.cpp [--sonames FILE] --references ELF LIBRARY...
  lazy_stubs.py --output FILE.cpp [--sonames FILE] --all-functions LIBRARY...
LIBRARY is either a name stem ("cups" matches the needed library libcups.so.2 of the references file,
which must be a shared library) or NAME=PATH: NAME is what is loaded at run time, PATH the file whose
symbols are read. --all-functions stubs every function the library defines (no references file).
--sonames writes the names loaded at run time, one a line: the libraries a package of the application
must bring along although no dynamic section names them.
"""
import argparse
import re
import subprocess
import sys

FUNCTION_TYPES = set("TtWi")


def fail(message):
    sys.exit(f"lazy_stubs.py: error: {message}")


def tool(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout


def is_shared(path):
    return re.search(r"Type:\s+DYN", tool("readelf", "-h", path)) is not None


def undefined_references(path):
    """name -> version ('' when the reference names none)."""
    command = ["nm", "-D", "--undefined-only", path] if is_shared(path) else ["nm", "--undefined-only", path]
    references = {}
    for line in tool(*command).splitlines():
        fields = line.split()
        if not fields:
            continue
        name, _, version = fields[-1].partition("@")
        references[name] = version.lstrip("@")
    return references


def defined_symbols(path):
    """name -> nm type letter of the library's exported definitions (default versions win)."""
    symbols = {}
    for line in tool("nm", "-D", "--defined-only", path).splitlines():
        fields = line.split()
        if len(fields) != 3:
            continue
        kind, full = fields[1], fields[2]
        name = full.split("@")[0]
        if name not in symbols or "@@" in full:
            symbols[name] = kind
    return symbols


def resolve_stems(references_path, stems):
    """stem -> (soname, path) from the references file's needed libraries as the loader finds them."""
    needed = re.findall(r"\(NEEDED\).*\[(.+)\]", tool("readelf", "-d", references_path))
    found = dict(re.findall(r"^\s*(\S+) => (/\S+)", tool("ldd", references_path), re.M))
    resolved = {}
    for stem in stems:
        matches = [soname for soname in needed if soname.startswith(f"lib{stem}.so")]
        if len(matches) != 1:
            fail(f"{references_path} needs {len(matches)} libraries named lib{stem}.so*: {matches}")
        soname = matches[0]
        if soname not in found:
            fail(f"the loader does not find {soname}, needed by {references_path}")
        resolved[stem] = (soname, found[soname])
    return resolved


def asm_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit(libraries):
    """libraries: list of (load name, [(symbol, version)]) -> the C++ source text."""
    out = ["// Written by cmake/lazy_stubs.py at build time.", "// clang-format off", "asm(R\"LAZYSTUBS("]
    for index, (load_name, functions) in enumerate(libraries):
        lib = f".Lqp_lazy_lib_{index}"
        out.append(f"# {load_name}: {len(functions)} functions")
        out.append("  .text")
        for number, (name, _) in enumerate(functions):
            out += [f"  .globl {name}", f"  .hidden {name}", f"  .type {name},@function", "  .p2align 4",
                    f"{name}:", f"  jmp *{lib}_slots+{8 * number}(%rip)", f"  .size {name},.-{name}"]
        for number in range(len(functions)):
            out += [f"{lib}_entry_{number}:", f"  leaq {lib}_slots+{8 * number}(%rip), %r11",
                    f"  leaq {lib}(%rip), %r10", "  jmp qp_lazy_library_bind@PLT"]
        out += ["  .section .data.rel.local,\"aw\"", "  .p2align 3", f"{lib}_slots:"]
        out += [f"  .quad {lib}_entry_{number}" for number in range(len(functions))]
        out += ["  .section .rodata.str1.1,\"aMS\",@progbits,1", f"{lib}_load_name:", f"  .asciz {asm_string(load_name)}"]
        for number, (name, version) in enumerate(functions):
            out += [f"{lib}_name_{number}:", f"  .asciz {asm_string(name)}"]
            if version:
                out += [f"{lib}_version_{number}:", f"  .asciz {asm_string(version)}"]
        out += ["  .section .data.rel.ro.local,\"aw\"", "  .p2align 3", f"{lib}_names:"]
        out += [f"  .quad {lib}_name_{number}" for number in range(len(functions))]
        out += [f"{lib}_versions:"]
        out += [f"  .quad {lib}_version_{number}" if version else "  .quad 0"
                for number, (_, version) in enumerate(functions)]
        # The descriptor, laid out as struct QpLazyLibrary (src/lazy_load/lazy_library.h).
        out += ["  .section .data.rel.local,\"aw\"", "  .p2align 3", f"{lib}:",
                f"  .quad {lib}_load_name", f"  .quad {lib}_names", f"  .quad {lib}_versions",
                f"  .quad {lib}_slots", f"  .quad {len(functions)}", "  .quad 0"]
    out += ["  .text", ")LAZYSTUBS\");", ""]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", required=True)
    parser.add_argument("--sonames")
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--references")
    source.add_argument("--all-functions", action="store_true")
    parser.add_argument("libraries", nargs="+")
    args = parser.parse_args()

    references = undefined_references(args.references) if args.references else None
    stems = [entry for entry in args.libraries if "=" not in entry]
    if stems and not args.references:
        fail("a library named by its stem needs --references")
    resolved = resolve_stems(args.references, stems) if stems else {}

    libraries = []
    claimed = {}
    for entry in args.libraries:
        load_name, path = entry.split("=", 1) if "=" in entry else resolved[entry]
        defined = defined_symbols(path)
        if references is None:
            used = {name: "" for name, kind in defined.items() if kind in FUNCTION_TYPES}
        else:
            used = {name: references[name] for name in references if name in defined}
        data = sorted(f"{name} ({defined[name]})" for name in used if defined[name] not in FUNCTION_TYPES)
        if data:
            fail(f"{load_name} cannot be loaded on first use: data objects are referenced: {', '.join(data)}")
        if not used:
            fail(f"no function of {load_name} is referenced")
        for name in used:
            if name in claimed:
                fail(f"{name} is defined by both {claimed[name]} and {load_name}")
            claimed[name] = load_name
        libraries.append((load_name, sorted(used.items())))

    write_if_changed(args.output, emit(libraries))
    if args.sonames:
        write_if_changed(args.sonames, "".join(f"{load_name}\n" for load_name, _ in libraries))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)


if __name__ == "__main__":
    main()
