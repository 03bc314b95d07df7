#!/usr/bin/env python3
"""Every key the code looks up has an entry in the string file.

Finds the keys passed to translate, translateWithArgs, translatedText and I18nText (a string literal,
or a named constant defined by one) and the literals wrapped in the no-op marker trKey(...) where a
key table is defined, then checks each against src/quillet_pro_pc/l10n/strings.json. Keys without an
entry fail with file, line and key: a change that adds a key adds its entry with all 24 texts.

Usage: key_inventory.py <repository root> [--list]
"""
import json
import pathlib
import re
import sys

CALLS = ("translate", "translateWithArgs", "translatedText", "I18nText", "trKey")
CALL_RE = re.compile(r"(?<![A-Za-z0-9_.>:])(?:qp::)?(" + "|".join(CALLS) + r")\s*\(")
# One C++ string literal with an optional encoding prefix; adjacent literals are joined.
LITERAL_RE = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')
WRAPPERS = re.compile(r"^(?:QStringLiteral|QString::fromUtf8|QString::fromLatin1|QLatin1String|QStringView|QString|QByteArrayLiteral|u8?)?\s*\(?\s*")

ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'", "r": "\r"}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n in ESCAPES:
                out.append(ESCAPES[n])
                i += 2
                continue
            if n in "uU":
                width = 4 if n == "u" else 8
                out.append(chr(int(text[i + 2:i + 2 + width], 16)))
                i += 2 + width
                continue
            if n == "x":
                m = re.match(r"[0-9a-fA-F]+", text[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
        out.append(c)
        i += 1
    return "".join(out)


def strip_comments(source):
    """Blanks out comments, keeping line numbers and string literals."""
    out, i, n = [], 0, len(source)
    while i < n:
        c = source[i]
        if c == '"' or (c == "'" and not (i > 0 and source[i - 1].isalnum())):
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            out.append(source[i:j + 1])
            i = j + 1
        elif source.startswith("//", i):
            j = source.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif source.startswith("/*", i):
            j = source.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", source[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def first_argument(source, start):
    """The text of the first argument of the call whose '(' ends at start."""
    depth, i = 0, start
    while i < len(source):
        c = source[i]
        if c == '"':
            j = i + 1
            while j < len(source) and source[j] != '"':
                j += 2 if source[j] == "\\" else 1
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return source[start:i]
            depth -= 1
        elif c == "," and depth == 0:
            return source[start:i]
        i += 1
    return source[start:]


def literal_of(expression):
    """The key of an argument made only of string literals (with Qt wrappers), else None."""
    body = expression.strip()
    literals = LITERAL_RE.findall(body)
    if not literals:
        return None
    rest = LITERAL_RE.sub("", body)
    rest = re.sub(r"QStringLiteral|QString::fromUtf8|QString::fromLatin1|QLatin1String|QStringView|QString|_s|\s|[()]", "", rest)
    if rest:
        return None
    return unescape("".join(literals))


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    strings = json.loads((root / "src/quillet_pro_pc/l10n/strings.json").read_text(encoding="utf-8"))
    known = {entry["key"] for entry in strings["entries"]}

    files = sorted(p for p in (root / "src").rglob("*") if p.suffix in (".cpp", ".h"))
    sources = {p: strip_comments(p.read_text(encoding="utf-8", errors="replace")) for p in files}
    # Named constants: `kName = <literal>` or `kName{<literal>}` or `kName(<literal>)`.
    constants = {}
    const_re = re.compile(r"\b(k[A-Z][A-Za-z0-9_]*)\s*(?:=|\{|\()\s*((?:(?:QStringLiteral|QString::fromUtf8|QLatin1String|QStringView|u8?|U|L)?\s*\(?\s*(?:u8|u|U|L)?\"(?:[^\"\\\n]|\\.)*\"\s*\)?\s*(?:_s)?\s*)+)")
    for path, text in sources.items():
        for m in const_re.finditer(text):
            value = literal_of(m.group(2))
            if value is not None:
                constants.setdefault(m.group(1), {})[path] = value

    found = []  # (path, line, key)
    for path, text in sources.items():
        for m in CALL_RE.finditer(text):
            argument = first_argument(text, m.end())
            key = literal_of(argument)
            name = argument.strip().split("::")[-1]
            if key is None and re.fullmatch(r"k[A-Z][A-Za-z0-9_]*", name) and name in constants:
                choices = constants[name]
                key = choices.get(path)
                if key is None and len(set(choices.values())) == 1:
                    key = next(iter(choices.values()))
            if key is not None:
                found.append((path.relative_to(root), text.count("\n", 0, m.start()) + 1, key))

    if "--list" in sys.argv:
        for path, line, key in found:
            print(f"{path}:{line}: {key}")
        return 0
    missing = [(p, l, k) for p, l, k in found if k not in known]
    for path, line, key in missing:
        print(f"{path}:{line}: the key {json.dumps(key, ensure_ascii=False)} has no entry in the string file")
    print(f"{len({f[2] for f in found})} keys in use, {len(missing)} without an entry")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
