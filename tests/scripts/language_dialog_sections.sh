#!/bin/bash
# Checks that tools/make_lng.py writes a dialog's section (caption under 0, each control's text under its id)
# into English.lng and refuses a Russian source that lacks a key, keeps one in English or adds a stray one.
set -eu
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools/lng" "$work/resources" "$work/engine/base" "$work/Languages"
cp "$src/tools/make_lng.py" "$work/tools/"
cp "$src/resources/Strings.rc" "$src/resources/Menus.rc" "$src/resources/resource.h" "$work/resources/"
cp "$src/engine/base/StringIds.h" "$src/engine/base/Messages.h" "$work/engine/base/"
cat >> "$work/resources/resource.h" <<'RC'
#define IDD_SAMPLE 9900
#define IDC_SAMPLE_TEXT 9901
#define IDC_SAMPLE_BUTTON 9902
RC
cat > "$work/resources/Sample.rc" <<'RC'
IDD_SAMPLE DIALOGEX 0, 0, 100, 50
STYLE DS_SETFONT | WS_CHILD
CAPTION "Sample caption"
FONT 8, "MS Shell Dlg", 400, 0, 0x1
BEGIN
    LTEXT "Sample text", IDC_SAMPLE_TEXT, 0, 0, 90, 10
    PUSHBUTTON "&Go ""now""", IDC_SAMPLE_BUTTON, 0, 12,
               40, 14
    LTEXT "Static", IDC_STATIC, 0, 30, 40, 10
    EDITTEXT 9903, 0, 40, 40, 10
    LTEXT "", 9904, 0, 44, 40, 4
    DEFPUSHBUTTON "OK", IDOK, 50, 30, 40, 14
END
RC
echo "IDD_SAMPLE Sample.Section Sample.Again" > "$work/tools/lng/DialogSections.txt"

# The Russian source with these lines added for both sections.
russian() {
  cp "$src/tools/lng/Russian.ini" "$work/tools/lng/Russian.ini"
  for section in Sample.Section Sample.Again; do
    printf '\n[%s]\n%s\n' "$section" "$1" >> "$work/tools/lng/Russian.ini"
  done
}
fails() {
  if python3 "$work/tools/make_lng.py" --root "$work" > "$work/out.txt"; then
    echo "FAIL: accepted a Russian source where $1"; exit 1
  fi
  grep -q "$2" "$work/out.txt" || { echo "FAIL: no message for $1:"; cat "$work/out.txt"; exit 1; }
}

full=$'0=Образец\n9901=Текст образца\n9902=&Пуск "сейчас"\n1=ОК'
russian "$full"
python3 "$work/tools/make_lng.py" --root "$work"
english=$(iconv -f UTF-16 -t UTF-8 "$work/Languages/English.lng" | tr -d '\r')
expected=$'[Sample.Section]\n0=Sample caption\n9901=Sample text\n9902=&Go "now"\n1=OK'
case "$english" in
  *"$expected"*) ;;
  *) echo "FAIL: English.lng lacks the dialog section:"; echo "$english" | tail -20; exit 1 ;;
esac
case "$english" in *"[Sample.Again]"*) ;; *) echo "FAIL: the second section is missing"; exit 1 ;; esac
iconv -f UTF-16 -t UTF-8 "$work/Languages/Russian.lng" | grep -q "Текст образца" || { echo "FAIL: Russian.lng"; exit 1; }
python3 "$work/tools/make_lng.py" --root "$work" --check

russian $'0=Образец\n9901=Текст образца\n1=ОК'
fails "a control has no text" "9902 has no Russian text"
russian $'0=Образец\n9901=Sample text\n9902=&Пуск\n1=ОК'
fails "a text is left in English" "9901 is the English text"
russian "$full"$'\n9903=Поле'
fails "a key is not a text of the dialog" "9903 is no text of the dialog"
echo "dialog sections written and checked"
