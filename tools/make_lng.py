#!/usr/bin/env python3
"""Builds the language files beside the program from the sources they translate.

Languages/English.lng is made from the built-in string table (resources/Strings.rc) and the menus
(resources/Menus.rc), so the translator's template always says what the program says.
Languages/Russian.lng is tools/lng/Russian.ini (UTF-8, kept by hand) written the way the
program's INI reader wants it: UTF-16LE with a byte-order mark and CR LF line ends.

  tools/make_lng.py           write both files
  tools/make_lng.py --check   fail when a written file differs from what the sources give
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MENU_SECTIONS = {
    # menu resource name -> the sections it is registered under
    "IDR_MAINMENU": ["MainMenu", "OnListMenu", "OnTreeMenu"],
    "IDR_WIZARD_MENU": ["WizardMenu"],
}


def read(rel):
    with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
        return f.read()


def defines(*rels):
    names = {}
    for rel in rels:
        for m in re.finditer(r"^#define\s+(\w+)\s+(\d+)\b", read(rel), re.M):
            names[m.group(1)] = int(m.group(2))
    return names


def rc_unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '"' and text[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
        elif c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"'}[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def lng_value(text):
    if "\\" in text:
        raise SystemExit("a backslash has no escape in a language file: %r" % text)
    value = text.replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    # The INI reader trims blanks around a value and drops one pair of enclosing quotes.
    if value != value.strip() or (len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'"):
        value = '"' + value + '"'
    return value


def string_table(names):
    table = {}
    body = re.search(r"^STRINGTABLE\s*\nBEGIN\n(.*?)^END", read("resources/Strings.rc"), re.M | re.S).group(1)
    for line in body.splitlines():
        line = line.strip()
        if not line or line.startswith("//"):
            continue
        m = re.fullmatch(r'(\w+)\s*,\s*"(.*)"', line)
        if not m:
            raise SystemExit("unreadable string-table line: " + line)
        key = int(m.group(1)) if m.group(1).isdigit() else names[m.group(1)]
        if key in table:
            raise SystemExit("string id %d twice" % key)
        table[key] = rc_unescape(m.group(2))
    return table


def menus(names):
    """{menu name: [(key, text)]} by top-level position and command id, in menu order."""
    result = {}
    text = read("resources/Menus.rc")
    for m in re.finditer(r"^(\w+)\s+MENU\s*\nBEGIN\n(.*?)^END", text, re.M | re.S):
        entries, position, depth = [], 0, 0
        for line in m.group(2).splitlines():
            line = line.strip()
            popup = re.match(r'POPUP\s+"(.*?)"', line)
            item = re.match(r'MENUITEM\s+"(.*?)"\s*,\s*(\w+)', line)
            if popup:
                if depth == 0:
                    entries.append((position, rc_unescape(popup.group(1))))
                    position += 1
                else:
                    raise SystemExit("nested pop-ups are not in any menu of the program")
            elif item:
                entries.append((names[item.group(2)], rc_unescape(item.group(1))))
            elif line == "BEGIN":
                depth += 1
            elif line == "END":
                depth -= 1
        result[m.group(1)] = entries
    return result


def english():
    names = defines("engine/base/StringIds.h", "engine/base/Messages.h")
    lines = ["; Media Vantrell interface texts: English, the built-in language. Copy this file under",
             "; another language's name and translate the values; keep every %-conversion in its place.",
             "; \\n, \\t and \\r stand for a line break, a tab and a carriage return.",
             "", "[LanguageInfo]", "TranslatorName=Vantrell", "", "[StringsTable]"]
    for key, text in sorted(string_table(names).items()):
        lines.append("%d=%s" % (key, lng_value(text)))
    menu_table = menus(names)
    for menu, sections in MENU_SECTIONS.items():
        for section in sections:
            lines += ["", "[%s]" % section]
            seen = set()
            for key, text in menu_table[menu]:
                if key not in seen:
                    seen.add(key)
                    lines.append("%d=%s" % (key, lng_value(text)))
    return "\r\n".join(lines) + "\r\n"


def with_menu_copies(text):
    """Menu 128 is registered under three sections; the source spells out the first only."""
    for sections in MENU_SECTIONS.values():
        m = re.search(r"^\[%s\]\n(.*?)(?=^\[|\Z)" % re.escape(sections[0]), text, re.M | re.S)
        if not m:
            raise SystemExit("section [%s] missing" % sections[0])
        body = m.group(1).rstrip("\n") + "\n"
        for section in sections[1:]:
            if not text.endswith("\n\n"):
                text = text.rstrip("\n") + "\n\n"
            text += "[%s]\n%s" % (section, body)
    return text


def russian():
    text = read("tools/lng/Russian.ini").replace("\r\n", "\n")
    return with_menu_copies(text).replace("\n", "\r\n")


def encode(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def main():
    check = "--check" in sys.argv[1:]
    failed = False
    for name, text in (("English.lng", english()), ("Russian.lng", russian())):
        path = os.path.join(ROOT, "Languages", name)
        data = encode(text)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print("%s is out of date: run tools/make_lng.py" % path)
                failed = True
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
