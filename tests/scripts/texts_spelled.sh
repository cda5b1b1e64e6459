#!/bin/bash
# Every word a user reads in the program's English texts (the resource scripts: strings, menus, dialogs) and
# in its Russian ones (tools/lng/Russian.ini, which Languages/Russian.lng is made from), and in the setup
# program's texts of both languages (installer/Messages.nsh), is in Hunspell's
# dictionary for the language, or in the short list below of names and terms of the trade that it lacks.
# Usage: texts_spelled.sh BUILD SRC
set -euo pipefail
src=$(cd "$2" && pwd)
for d in en_US ru_RU; do
  [ -f "/usr/share/hunspell/$d.dic" ] || { echo "FAIL the Hunspell dictionary $d is missing"; exit 1; }
done
command -v hunspell >/dev/null || { echo "FAIL: hunspell is missing"; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
python3 - "$src" "$work" <<'PY'
import glob, os, re, sys
src, work = sys.argv[1:3]
english, russian = {}, {}
def words(text, pattern, where, into):
    text = re.sub(r"%[-\d.]*[a-zA-Z]+", " ", text.replace("&", "")).replace("\\t", " ").replace("\\n", " ")
    for w in re.findall(pattern, text):
        into.setdefault(w, where)
for path in sorted(glob.glob(os.path.join(src, "resources", "*.rc"))):
    for n, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
        if line.strip().startswith(("#include", "VALUE", "BLOCK")):
            continue      # file names and the version block's keys
        for m in re.finditer(r'"((?:[^"]|"")*)"', line):
            t = m.group(1)
            if re.fullmatch(r"[\w.]+", t) and ("_" in t or "." in t or re.search(r"[a-z][A-Z]", t)):
                continue  # a window class or a file name
            words(t, r"[A-Za-z][A-Za-z']*[A-Za-z]", "%s:%d" % (os.path.basename(path), n), english)
ini = os.path.join(src, "tools", "lng", "Russian.ini")
for n, line in enumerate(open(ini, encoding="utf-8"), 1):
    if "=" in line and not line.startswith(";"):
        words(line.split("=", 1)[1], r"[А-Яа-яЁё]+", "Russian.ini:%d" % n, russian)
# The setup's texts: its variables, escapes and registry keys are no words.
nsh = os.path.join(src, "installer", "Messages.nsh")
for n, line in enumerate(open(nsh, encoding="utf-8-sig"), 1):
    m = re.match(r'LangString\s+\w+\s+\$\{LANG_(ENGLISH|RUSSIAN)\}\s+"(.*)"\s*$', line)
    if not m:
        continue
    t = re.sub(r"HKEY_\w+\\\S*", " ", m.group(2))
    t = re.sub(r"\$\{\w+\}|\$\\.|\$\w+", " ", t)
    if m.group(1) == "ENGLISH":
        words(t, r"[A-Za-z][A-Za-z']*[A-Za-z]", "Messages.nsh:%d" % n, english)
    else:
        words(t, r"[А-Яа-яЁё]+", "Messages.nsh:%d" % n, russian)
for name, found in (("en", english), ("ru", russian)):
    with open(os.path.join(work, name + ".words"), "w", encoding="utf-8") as f:
        f.write("".join(w + "\n" for w in sorted(found)))
    with open(os.path.join(work, name + ".where"), "w", encoding="utf-8") as f:
        f.write("".join("%s\t%s\n" % (w, found[w]) for w in sorted(found)))
PY
# Names, abbreviations, API and log terms, and British spellings the program uses on purpose.
cat > "$work/en.known" <<'WORDS'
ACLs Analysing Autocheck CRecovery CreateFile Ctrl Dlg EFS Esc FileRecovery FileSystem Filesystem
FormatProperties GetPartitionInfo KBytes MFT MFT's NTFS OEM ReadError ReadedSize Reparse ReqSize Rescan
Uncheck Vantrell WriteError WritedSize bmp cancelled dsk ico jpg uncheck url
WORDS
cat > "$work/ru.known" <<'WORDS'
Б ГБ МБ ОК Юникод д ид кардридера Нечитаемых нечитаемые нечитаемых ов п посекторного просканирует т флеш
WORDS
status=0
for lang in en:en_US ru:ru_RU; do
  name=${lang%%:*}; dict=${lang#*:}
  tr ' ' '\n' < "$work/$name.known" | sed '/^$/d' | sort -u > "$work/$name.allowed"
  hunspell -d "$dict" -i utf-8 -l < "$work/$name.words" | sort -u | comm -23 - "$work/$name.allowed" > "$work/$name.bad"
  while read -r w; do
    echo "FAIL misspelt ($dict): $w ($(awk -F'\t' -v w="$w" '$1 == w { print $2 }' "$work/$name.where"))"
    status=1
  done < "$work/$name.bad"
  [ -s "$work/$name.bad" ] || echo "ok   every $dict word of the texts is spelled right ($(wc -l < "$work/$name.words") words)"
done
exit $status
