#!/usr/bin/env python3
"""Builds the language files beside the program from the sources they translate.

Languages/English.lng is made from the built-in string table (resources/Strings.rc), the menus
(resources/Menus.rc) and the dialogs of resources/*.rc that tools/lng/DialogSections.txt names, so the
translator's template always says what the program says. A dialog's section holds its caption under
key 0 and the text of every control that has one under the control's id.
Languages/Russian.lng is tools/lng/Russian.ini (UTF-8, kept by hand) written the way the
program's INI reader wants it: UTF-16LE with a byte-order mark and CR LF line ends. Every dialog
section must be there in full, translated.

  tools/make_lng.py               write both files
  tools/make_lng.py --check       fail when a written file differs from what the sources give
  tools/make_lng.py --root DIR    work on another tree laid out like this one (for the tool's own test)
"""
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIALOG_SECTIONS = "tools/lng/DialogSections.txt"
# Ids the resource scripts take from the platform's headers.
PLATFORM_IDS = {"IDOK": 1, "IDCANCEL": 2, "IDABORT": 3, "IDRETRY": 4, "IDIGNORE": 5, "IDYES": 6, "IDNO": 7,
                "IDCLOSE": 8, "IDHELP": 9, "IDC_STATIC": -1}
# Dialog statements whose first argument is the control's text.
TEXT_CONTROLS = {"LTEXT", "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "PUSHBOX", "GROUPBOX", "CHECKBOX",
                 "AUTOCHECKBOX", "RADIOBUTTON", "AUTORADIOBUTTON", "STATE3", "AUTO3STATE", "CONTROL"}
# Dialog texts that read the same in Russian.
SAME_IN_RUSSIAN = {"Media Vantrell"}
MENU_SECTIONS = {
    # menu resource name -> the sections it is registered under
    "IDR_MAINMENU": ["MainMenu", "OnListMenu", "OnTreeMenu"],
    "IDR_WIZARD_MENU": ["WizardMenu"],
    "IDR_FILE_TYPES_MENU": ["FileTypesMenu"],
    "IDR_FILE_TYPE_MENU": ["FileTypeMenu"],
    "IDR_DRIVE_MENU": ["OnDriveMenu"],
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


def dialog_sections():
    """[(dialog resource name, [sections])] in the order DialogSections.txt lists them."""
    path = os.path.join(ROOT, DIALOG_SECTIONS)
    if not os.path.exists(path):
        return []
    entries = []
    for line in read(DIALOG_SECTIONS).splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            parts = line.split()
            if len(parts) < 2:
                raise SystemExit("%s: a dialog without a section: %s" % (DIALOG_SECTIONS, line))
            entries.append((parts[0], parts[1:]))
    return entries


def statements(body):
    """The dialog body's statements, continuation lines joined."""
    joined = []
    for line in body.splitlines():
        line = line.strip()
        if not line or line.startswith("//"):
            continue
        if joined and (joined[-1].endswith(",") or joined[-1].endswith("|")):
            joined[-1] += " " + line
        else:
            joined.append(line)
    return joined


def dialogs(names):
    """{dialog name: [(key, text)]}: 0 for a non-empty caption, then each control with a text, in template order."""
    result = {}
    for path in sorted(glob.glob(os.path.join(ROOT, "resources", "*.rc"))):
        text = read(os.path.relpath(path, ROOT))
        for m in re.finditer(r"^(\w+)\s+DIALOG(?:EX)?\b[^\n]*\n(.*?)^BEGIN\n(.*?)^END", text, re.M | re.S):
            entries = []
            caption = re.search(r'^CAPTION\s+"((?:[^"]|"")*)"', m.group(2), re.M)
            if caption and caption.group(1):
                entries.append((0, rc_unescape(caption.group(1))))
            for statement in statements(m.group(3)):
                if statement.split(None, 1)[0] not in TEXT_CONTROLS:
                    continue
                control = re.match(r'\w+\s+"((?:[^"]|"")*)"\s*,\s*(-?\w+)', statement)
                if not control:
                    raise SystemExit("unreadable control in %s: %s" % (m.group(1), statement))
                ident = control.group(2)
                key = int(ident) if ident.lstrip("-").isdigit() else names.get(ident, PLATFORM_IDS.get(ident))
                if key is None:
                    raise SystemExit("unknown control id %s in %s" % (ident, m.group(1)))
                value = rc_unescape(control.group(1))
                if key in (-1, 0, 0xFFFF) or not value:
                    continue
                if any(k == key for k, _ in entries):
                    raise SystemExit("control id %d twice in %s" % (key, m.group(1)))
                entries.append((key, value))
            result[m.group(1)] = entries
    return result


def dialog_texts():
    """[(section, [(key, text)])] of every dialog section the English file holds."""
    names = defines("resources/resource.h", "engine/base/StringIds.h", "engine/base/Messages.h")
    found = dialogs(names)
    # Dialogs of both wizards share a section: one section then holds the texts of all of them, and a control
    # id they have in common must say the same in each (the program reads the section once for either).
    sections, merged = [], {}
    for dialog, section_names in dialog_sections():
        if dialog not in found:
            raise SystemExit("%s names %s, which no resource script holds" % (DIALOG_SECTIONS, dialog))
        for section in section_names:
            if section not in merged:
                merged[section] = []
                sections.append((section, merged[section]))
            entries = merged[section]
            have = dict(entries)
            for key, text in found[dialog]:
                if key not in have:
                    entries.append((key, text))
                    have[key] = text
                elif have[key] != text:
                    raise SystemExit("[%s] %s: %s says %r, another dialog of the section %r" %
                                     (section, key, dialog, text, have[key]))
    return sections


def ini_sections(text):
    """{section: {key: value}} of an INI text."""
    sections, current = {}, None
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        header = re.fullmatch(r"\[(.*)\]", line)
        if header:
            current = sections.setdefault(header.group(1), {})
        elif current is not None and "=" in line:
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
    return sections


def check_russian_dialogs(text):
    """Problems with the dialog sections of the Russian source: missing, stray or untranslated keys."""
    problems = []
    russian = ini_sections(text)
    for section, entries in dialog_texts():
        have = russian.get(section)
        if have is None:
            problems.append("Russian.ini lacks the section [%s]" % section)
            continue
        wanted = {str(key): lng_value(value) for key, value in entries}
        for key in wanted:
            if key not in have:
                problems.append("[%s] %s has no Russian text" % (section, key))
            elif have[key] == wanted[key] and re.search("[A-Za-z]", wanted[key]) and \
                    wanted[key] not in SAME_IN_RUSSIAN:
                problems.append("[%s] %s is the English text" % (section, key))
        for key in have:
            if key not in wanted:
                problems.append("[%s] %s is no text of the dialog" % (section, key))
    return problems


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
    for section, entries in dialog_texts():
        lines += ["", "[%s]" % section]
        for key, text in entries:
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
    global ROOT
    args = sys.argv[1:]
    if "--root" in args:
        ROOT = os.path.abspath(args[args.index("--root") + 1])
    check = "--check" in args
    failed = False
    problems = check_russian_dialogs(read("tools/lng/Russian.ini"))
    for problem in problems:
        print(problem)
    if problems:
        return 1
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
