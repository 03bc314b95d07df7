#!/usr/bin/env python3
"""Checks the shipped string file, entry by entry and language by language.

Each failure names the entry and the language. Oracles: hunspell with Debian's dictionaries for the
Latin-script languages that have one (with the reviewed words the Debian dictionary lacks in
tests/l10n/dictionary_additions/<language>.txt, one per line), and OpenCC for the two Chinese tables. A text may break a
check only where tests/l10n/translation_allowlist.json lists its entry, language and check with a
reason.

Usage: translation_checks.py <repository root>
"""
import json
import pathlib
import re
import subprocess
import sys
import unicodedata

LANGUAGES = ["ar", "cs", "da", "de", "el", "en", "es", "fr", "he", "hu", "id", "it", "ja", "ko", "ms",
             "nl", "pl", "pt", "ru", "sv", "th", "vi", "zh", "zh_TW"]
DICTIONARIES = {"cs": "cs_CZ", "da": "da_DK", "de": "de_DE", "es": "es_ES", "fr": "fr_FR", "hu": "hu_HU",
                "id": "id_ID", "it": "it_IT", "nl": "nl_NL", "pl": "pl_PL", "pt": "pt_PT", "sv": "sv_SE",
                "vi": "vi_VN"}
# A text of these languages holds at least one letter of the language's own script.
SCRIPTS = {
    "ar": lambda c: "\u0600" <= c <= "\u06ff",
    "el": lambda c: "\u0370" <= c <= "\u03ff",
    "he": lambda c: "\u0590" <= c <= "\u05ff",
    "ja": lambda c: "\u3040" <= c <= "\u30ff" or "\u4e00" <= c <= "\u9fff",
    "ko": lambda c: "\uac00" <= c <= "\ud7af" or "\u1100" <= c <= "\u11ff",
    "ru": lambda c: "\u0400" <= c <= "\u04ff",
    "th": lambda c: "\u0e00" <= c <= "\u0e7f",
    "zh": lambda c: "\u4e00" <= c <= "\u9fff",
    "zh_TW": lambda c: "\u4e00" <= c <= "\u9fff",
}
QUESTION_MARKS = {"ar": "؟", "el": ";", "ja": "？", "zh": "？", "zh_TW": "？"}
OPENCC = {"zh": "t2s.json", "zh_TW": "s2twp.json"}
# Names and units that no dictionary holds; they stay as they are in every language.
BRANDS = {"Quillet", "Pro", "Excel", "PDF", "USB", "Wi", "Fi", "WiFi", "Wifi", "QR", "mm", "cm", "in", "min", "UUID",
          "Bluetooth", "AP", "Ai", "AI", "FNSKU", "MB", "KB", "JPG", "PNG", "xlsx", "xls", "ods", "csv", "pdf", "IA", "KI", "PC", "ttf", "otf", "ttc", "UPS", "FedEx", "USPS", "Amazon", "SSL", "X", "Y", "ID", "UTF",
          # technical loanwords that the user interfaces of these languages keep in English
          "App", "Apps", "app", "apps", "Cloud", "cloud", "Online", "online", "Gateway", "gateway", "E-Mail", "E-mail", "e-mail", "email", "Email"}
OTHER_PLACEHOLDERS = re.compile(r"%(?!s)[0-9a-zA-Z@]|\{\d+\}|%\d")


class Report:
    def __init__(self, allow):
        self.allow = allow
        self.used = set()
        self.failures = []

    def fail(self, entry, language, check, detail):
        for key in ((entry, language, check), (entry, "*", check)):
            if key in self.allow:
                self.used.add(key)
                return
        self.failures.append(f"entry {entry} [{language}] {check}: {detail}")


def load_allowlist(path):
    allow = {}
    for row in json.loads(path.read_text(encoding="utf-8")):
        if not row.get("reason"):
            raise SystemExit(f"{path}: the row {row} gives no reason")
        for language in row["languages"]:
            allow[(row["entry"], language, row["check"])] = row["reason"]
    return allow


def words(text):
    """The words of a text as a spelling checker sees them."""
    text = text.replace("%s", " ")
    found = []
    for word in re.findall(r"[^\W\d_](?:[\w'’\-]*[^\W\d_])?", text):
        if word in BRANDS:
            continue
        # An elided article or preposition ("l'", "dell'", "qu'") is checked with its word alone.
        elided = re.match(r"^([^\W\d_]{1,5}['’])(.+)$", word)
        if elided:
            word = elided.group(2)
        # A compound joined by hyphens is checked part by part ("QR-Code", "Wi-Fi-Passwort").
        found.extend(part for part in word.split("-") if part and part not in BRANDS)
    return found


def batch(command, lines):
    """Runs a filter over one line per text and returns its output lines."""
    done = subprocess.run(command, input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    return done.stdout.split("\n")


def spell(dictionary, lines, additions=None):
    """The words hunspell does not know, line by line (its pipe mode answers one block per line)."""
    command = ["hunspell", "-a", "-d", dictionary, "-i", "utf-8"]
    if additions:
        command += ["-p", str(additions)]
    output = batch(command, ["^" + " ".join(w) for w in lines])
    blocks, current = [], []
    for row in output[1:]:  # the first line is hunspell's banner
        if row == "":
            blocks.append(current)
            current = []
        elif row[0] in "&#":
            current.append(row.split(" ")[1])
    return blocks[: len(lines)] + [[]] * (len(lines) - len(blocks))


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    strings = json.loads((root / "src/quillet_pro_pc/l10n/strings.json").read_text(encoding="utf-8"))["entries"]
    report = Report(load_allowlist(root / "tests/l10n/translation_allowlist.json"))
    by_number = {e["entry"]: e for e in strings}

    previous, getters, keys = 0, set(), set()
    for e in strings:
        n = e["entry"]
        if n <= previous:
            report.fail(n, "-", "order", f"not after entry {previous}")
        previous = n
        if e["getter"] in getters:
            report.fail(n, "-", "getter", f"repeats the getter {e['getter']}")
        getters.add(e["getter"])
        if e["key"] in keys and e["key"] != "Threshold":
            report.fail(n, "-", "key", f"repeats the key {e['key']!r}")
        keys.add(e["key"])
        texts = e["texts"]
        for language in LANGUAGES:
            text = texts.get(language, "")
            if not text:
                report.fail(n, language, "empty", "no text")
                continue
            if text.count("%s") != e["key"].count("%s"):
                report.fail(n, language, "placeholders", f"{text.count('%s')} \"%s\" where the key has {e['key'].count('%s')}")
            if OTHER_PLACEHOLDERS.search(text.replace("%s", "")):
                report.fail(n, language, "placeholders", f"another placeholder form in {text!r}")
            if unicodedata.normalize("NFC", text) != text:
                report.fail(n, language, "normalisation", f"{text!r} is not in NFC")
            if language != "en" and text == texts.get("en"):
                report.fail(n, language, "untranslated", f"{text!r} equals the English text")
            if language in SCRIPTS and not any(SCRIPTS[language](c) for c in text):
                report.fail(n, language, "script", f"{text!r} has no letter of its script")
            if n <= 287 and n not in (181,) and "%s" in text:
                report.fail(n, language, "placeholders", "only entry 181 of 1-287 holds a placeholder")
            if 1 <= n <= 99:
                if text != text.strip() or "\n" in text or '"' in text or re.search(r"[^\S ]", text):
                    report.fail(n, language, "form", f"{text!r}: one line, no outer or other blanks, no double quote")
                if e["key"].endswith("?") and language in QUESTION_MARKS and not text.endswith(QUESTION_MARKS[language]):
                    report.fail(n, language, "question mark", f"{text!r} does not end in {QUESTION_MARKS[language]}")
            if 199 <= n <= 287 and ("\n" in text or '"' in text):
                report.fail(n, language, "form", f"{text!r}: one line, no double quote")

    def text(n, language):
        return by_number.get(n, {}).get("texts", {}).get(language, "")

    for language in LANGUAGES:
        if 72 in by_number and (not text(72, language).endswith("...") or "…" in text(72, language)):
            report.fail(72, language, "rule", "ends in three full stops, never an ellipsis")
        if 106 in by_number and "Excel" not in text(106, language):
            report.fail(106, language, "rule", "keeps \"Excel\" in Latin letters")
        for n in (269, 283):
            if n in by_number and "Quillet Pro" not in text(n, language):
                report.fail(n, language, "rule", "names \"Quillet Pro\" in Latin letters")
        if 283 in by_number and 202 in by_number:
            lengths = sorted(((len(text(n, language)), n) for n in range(199, 288) if n in by_number), reverse=True)
            if lengths[0][1] != 283:
                report.fail(283, language, "rule", f"entry {lengths[0][1]} is longer")
            if language != "th" and lengths[1][1] != 202:
                report.fail(202, language, "rule", f"entry {lengths[1][1]} is longer than 202 after 283")

    def has(*numbers):
        return all(n in by_number for n in numbers)

    chinese_key = lambda key: any("\u4e00" <= c <= "\u9fff" for c in key)
    for n in range(288, 382):
        if not has(n):
            continue
        if len({text(n, language) for language in LANGUAGES}) == 1:
            report.fail(n, "*", "rule", "one text for every language")
        for language in LANGUAGES:
            t = text(n, language)
            if (n, language) == (372, "en"):
                if not t.endswith("\n") or t[:-1] != t[:-1].strip():
                    report.fail(n, language, "rule", "ends with one line break and nothing else around it")
            elif t != t.strip():
                report.fail(n, language, "rule", f"{t!r} begins or ends with white space")
    for n in range(382, 471):
        if not has(n):
            continue
        for language in LANGUAGES:
            t = text(n, language)
            if "…" in t:
                report.fail(n, language, "rule", f"{t!r} holds an ellipsis character")
        french = text(n, "fr")
        if n in (464, 468, 469):
            if not re.search("\u00a0[?:]", french) or re.search(" [?:]", french):
                report.fail(n, "fr", "rule", f"{french!r}: a no-break space before \"?\" or \":\"")
        elif "\u00a0" in french:
            report.fail(n, "fr", "rule", f"{french!r}: an ordinary space, not a no-break one")
    for n, key in ((n, by_number[n]["key"]) for n in range(288, 552) if has(n)):
        if chinese_key(key) and n != 372 and text(n, "zh") != key:
            report.fail(n, "zh", "rule", "the simplified Chinese text of a Chinese key is the key")
    if has(372) and text(372, "zh") != by_number[372]["key"][:-1] + "！":
        report.fail(372, "zh", "rule", "the key with a full-width exclamation mark for its question mark")
    for same, source in ((337, 98), (339, 14), (408, 307)):
        if has(same, source):
            for language in LANGUAGES:
                if text(same, language) != text(source, language):
                    report.fail(same, language, "rule", f"the text of entry {source}")
    if has(518):
        for language in LANGUAGES:
            if text(518, language) != "%s/%s":
                report.fail(518, language, "rule", "\"%s/%s\" in every language")
    if has(478, 479):
        for language in LANGUAGES:
            ellipsis_478 = language in ("en", "zh", "zh_TW")
            ellipsis_479 = language not in ("ar", "da", "he", "sv", "th")
            for n, ellipsis in ((478, ellipsis_478), (479, ellipsis_479)):
                t = text(n, language)
                if ellipsis != t.endswith("…") or (not ellipsis and not t.endswith("...")):
                    report.fail(n, language, "rule", f"{t!r} ends with {'…' if ellipsis else 'three full stops'}")
    if has(346):
        for language in LANGUAGES:
            names = ("UPS",) if language in ("zh", "zh_TW") else ("UPS", "FedEx", "USPS", "Amazon")
            if not all(name in text(346, language) for name in names):
                report.fail(346, language, "rule", f"names {', '.join(names)} in Latin letters")
    if has(538, 540):
        longest_any = max(((len(text(n, language)), n, language) for n in range(471, 552) if has(n) for language in LANGUAGES))
        if longest_any[1:] != (540, "fr"):
            report.fail(540, "fr", "rule", f"entry {longest_any[1]} [{longest_any[2]}] is longer")
        for language in LANGUAGES:
            longest = max((len(text(n, language)), n) for n in range(471, 552) if has(n))[1]
            if longest != (538 if language == "en" else 540):
                report.fail(540, language, "rule", f"entry {longest} is the longest of 471-551")

    for language, dictionary in DICTIONARIES.items():
        rows = [(e["entry"], text(e["entry"], language)) for e in strings]
        additions = root / "tests/l10n/dictionary_additions" / f"{language}.txt"
        additions = additions if additions.exists() else None
        for (n, t), unknown in zip(rows, spell(dictionary, [words(t) for _, t in rows], additions)):
            if unknown:
                report.fail(n, language, "spelling", f"{t!r}: unknown {unknown}")

    for language, config in OPENCC.items():
        lines = [text(e["entry"], language).replace("\n", " ") for e in strings]
        converted = batch(["opencc", "-c", config], lines)
        for e, original, result in zip(strings, lines, converted):
            if original != result:
                report.fail(e["entry"], language, "opencc", f"{original!r} becomes {result!r}")

    stale = sorted(set(report.allow) - report.used)
    for entry, language, check in stale:
        report.failures.append(f"allowlist: entry {entry} [{language}] {check} is allowed but passes; remove the row")
    for failure in report.failures:
        print(failure)
    print(f"{len(strings)} entries checked in {len(LANGUAGES)} languages: {len(report.failures)} failures")
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
