#!/usr/bin/env python3
"""Compiles the string table (src/quillet_pro_pc/l10n/strings.json) into the C++ data the application reads
at run time (l10n/compiled_strings.h): every key, getter and text as UTF-16 in one array, and for each entry
its number and the place of its key, getter and texts in that array. The application then has its texts
without reading and converting the JSON at every start, and keeps in memory only the pages of the texts it
shows.

The file must have the form the string table's reader accepts without a problem (StringTable::parse): a
list of entries with strictly increasing numbers, a key, a non-empty getter of its own and a text for each
language column. A file with a problem fails the build, naming it.

Usage: compile_strings.py <strings.json> <output.cpp>
"""
import json
import sys


def fail(problem):
    sys.exit(f"compile_strings.py: {problem}")


def literal(text):
    """A C++ UTF-16 string literal of `text`: printable ASCII as it is, everything else escaped."""
    out = []
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "?":
            out.append("\\?")  # never part of a trigraph
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\{code:03o}")
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return 'u"' + "".join(out) + '"'


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def main():
    if len(sys.argv) != 3:
        fail("usage: compile_strings.py <strings.json> <output.cpp>")
    source, output = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        try:
            document = json.load(f)
        except json.JSONDecodeError as e:
            fail(f"{source} is not JSON: {e}")
    entries = document.get("entries") if isinstance(document, dict) else None
    if not isinstance(entries, list):
        fail(f'{source} is not a JSON object with an "entries" list')

    columns = []
    for item in entries:
        for column in (item.get("texts") or {}) if isinstance(item, dict) else {}:
            if column not in columns:
                columns.append(column)
    columns.sort()

    previous = 0
    getters = set()
    numbers = []
    checked = []

    for position, item in enumerate(entries, start=1):
        if not isinstance(item, dict):
            fail(f"item {position} after entry {previous} is not an object")
        number, key, getter, texts = item.get("entry"), item.get("key"), item.get("getter"), item.get("texts")
        if not isinstance(number, int) or isinstance(number, bool) or not -2**31 <= number < 2**31 or \
                not isinstance(key, str) or not isinstance(getter, str) or not getter:
            fail(f"item {position} after entry {previous} lacks an entry number, key or getter")
        if number <= previous:
            fail(f"entry {number} is not after entry {previous}")
        if getter in getters:
            fail(f"entry {number} repeats the getter {getter}")
        if not isinstance(texts, dict):
            fail(f"entry {number} has no texts object")
        for column in columns:
            if not isinstance(texts.get(column), str) or not texts[column]:
                fail(f"entry {number} has no text for {column}")
        previous = number
        getters.add(getter)
        numbers.append(number)
        checked.append((key, getter, texts))

    # The keys and getters first (every start looks them all up), then the texts language by language, so
    # that the texts of one language lie together and a start touches only the pages of its own. Within a
    # group a text that comes again is kept once.
    pieces = []  # the texts in the order they are laid out, each followed by a zero
    offset = 0

    def group():
        placed = {}

        def place(text):
            nonlocal offset
            if text not in placed:
                pieces.append(text)
                placed[text] = (offset, utf16_length(text))
                offset += placed[text][1] + 1
            return placed[text]

        return place

    place = group()
    names = [(place(key), place(getter)) for key, getter, _ in checked]
    by_column = []
    for column in columns:
        place = group()
        by_column.append([place(texts[column]) for _, _, texts in checked])
    spans = []  # per entry: key, getter, then one text per column
    for index, (key_span, getter_span) in enumerate(names):
        spans += [key_span, getter_span] + [texts[index] for texts in by_column]

    if not numbers:
        fail(f"{source} has no entries")
    with open(output, "w", encoding="ascii") as out:
        out.write("// Written at build time by cmake/compile_strings.py from l10n/strings.json: do not edit.\n")
        out.write('#include "quillet_pro_pc/l10n/compiled_strings.h"\n\n')
        out.write("namespace qp::compiled_strings {\n\n")
        out.write("const char16_t kText[] =\n")
        for piece in pieces:
            out.write(f"    {literal(piece)} u\"\\0\"\n")
        out.write("    ;\n\n")
        out.write("const char* const kColumns[] = {" + ", ".join(f'"{c}"' for c in columns) + "};\n")
        out.write(f"const std::size_t kColumnCount = {len(columns)};\n\n")
        out.write(f"const std::size_t kEntryCount = {len(numbers)};\n")
        out.write("const int kNumbers[] = {" + ", ".join(str(n) for n in numbers) + "};\n\n")
        out.write("const Span kSpans[] = {\n")
        for start in range(0, len(spans), 4):
            out.write("    " + " ".join(f"{{{o}, {n}}}," for o, n in spans[start:start + 4]) + "\n")
        out.write("};\n\n")
        out.write("}  // namespace qp::compiled_strings\n")


if __name__ == "__main__":
    main()
