#!/bin/bash
# The two packages for Windows, tried under Wine in fresh prefixes of their own (no signature set imported
# beforehand: only the setup program brings it):
#   - the portable archive holds the program folder, Signatures.reg and the text that says to open it;
#   - a setup that cannot write its folder, or the registry, stops with its message (exit code 2, the
#     message in the silent log) and leaves no file, key, shortcut or installed-programs entry;
#   - a silent install puts every file where it belongs, with the project's version in the program's version
#     resource and in the installed-programs entry, a Start-menu shortcut, and every record of the shipped set;
#   - a reinstall keeps a record the user added (id 1000 and above) and a built-in record the user changed, and
#     brings back a built-in record the user deleted;
#   - the installed program, started from its installed folder, recovers the picture image's live files byte
#     for byte through the four-step wizard, and its sector scan finds each picture (wizard_end_to_end.sh);
#   - a silent uninstall removes the program's files, shortcuts and entry, keeps the settings and records,
#     and leaves the recovered files and anything else saved in the program's folder as they were;
#   - while the installed program runs, a setup and the uninstaller refuse (exit code 2, the message in the
#     silent log) and change nothing, and that installation then still recovers the picture image;
#   - a reinstall that fails on the way (a file of the program folder held open by the help viewer) leaves
#     the earlier installation as it was: every file with its bytes, the uninstaller, the shortcuts, the entry
#     and the user's records, none of those this run added among them.
# Usage: installer.sh BUILD SRC
set -uo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
unset WINEPREFIX
version=$(cat "$build/version.txt" 2>/dev/null)
setup="$build/MediaVantrell-$version-setup.exe"
portable="$build/MediaVantrell-$version-portable.zip"
for f in "$setup" "$portable" "$build/VolatileKey.exe" "$fixtures/installer_image/fat16_pictures.img"; do
  [ -n "$version" ] && [ -f "$f" ] || { echo "FAIL missing: $f (version '$version')"; exit 1; }
done
for tool in wine wineserver Xvfb python3; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
work=$(mktemp -d)
xvfb=""
cleanup() {
  for p in "$work"/p-*; do [ -d "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# One display of our own for every run, its number chosen by the server itself, so that the other checks'
# displays running beside this one are never taken or ended by it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL the virtual display did not start"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
status=0
fail() { echo "FAIL $*"; status=1; }
ok() { echo "ok   $*"; }

# win PREFIX COMMAND...: runs a Windows program in the prefix, waits for every process it started (an
# uninstaller goes on in a copy of itself) and gives its exit code.
win() {
  local prefix="$1"; shift
  local code=0
  WINEPREFIX="$prefix" wine "$@" >>"$work/wine.log" 2>&1 || code=$?
  WINEPREFIX="$prefix" wineserver -w
  return $code
}
# key_exists PREFIX KEY
key_exists() { WINEPREFIX="$1" wine reg query "$2" >/dev/null 2>&1; }
# reg_value PREFIX KEY NAME: the value's data as reg query shows it.
reg_value() {
  WINEPREFIX="$1" wine reg query "$2" /v "$3" 2>/dev/null | tr -d '\r' | awk -v n="$3" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
# export_signatures PREFIX FILE
export_signatures() {
  WINEPREFIX="$1" wine reg export 'HKCU\Software\Vantrell\Media\1.0\Signatures' "Z:${2//\//\\}" /y >/dev/null 2>&1
  WINEPREFIX="$1" wineserver -w
}
silent_log() { find "$1/drive_c/users" -name 'Media Vantrell setup.log' -exec iconv -f UTF-16LE -t UTF-8 {} \; 2>/dev/null; }

program_key='HKCU\Software\Vantrell'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MediaVantrell'
installed_below="drive_c/Program Files/Media Vantrell"
menu_below="drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Media Vantrell"

# --- the portable archive --------------------------------------------------------------------------------
if python3 - "$portable" "$build/package/program" "$src/resources/Signatures.reg" <<'PY'
import os, sys, zipfile
archive, program, reg = sys.argv[1:4]
z = zipfile.ZipFile(archive)
names = set(z.namelist())
failures = []
for root, dirs, files in os.walk(program):
    for f in files:
        rel = os.path.relpath(os.path.join(root, f), program).replace(os.sep, "/")
        if "MediaVantrell/" + rel not in names:
            failures.append("MediaVantrell/%s is not in the archive" % rel)
        elif z.read("MediaVantrell/" + rel) != open(os.path.join(root, f), "rb").read():
            failures.append("MediaVantrell/%s differs from the program folder" % rel)
if "Signatures.reg" not in names or z.read("Signatures.reg") != open(reg, "rb").read():
    failures.append("Signatures.reg is not the shipped set")
text = z.read("Read me.txt").decode("utf-8") if "Read me.txt" in names else ""
if "Signatures.reg" not in text:
    failures.append("no text says to open Signatures.reg")
for f in failures:
    print("FAIL portable archive: " + f)
sys.exit(1 if failures else 0)
PY
then ok "the portable archive holds the program folder, Signatures.reg and the text about it"; else status=1; fi

# --- a fresh prefix -------------------------------------------------------------------------------------
if ! bash "$src/tests/setup-prefix.sh" "$work/fresh" "$src" installer > "$work/prefix.log" 2>&1; then
  echo "FAIL the fresh prefix could not be made"; cat "$work/prefix.log"; exit 1
fi
key_exists "$work/fresh" "$program_key" && { echo "FAIL the fresh prefix already holds the program's key"; exit 1; }

# nothing_left PREFIX WHAT FOLDER_BELOW_PREFIX
nothing_left() {
  local p="$1" what="$2" folder="$3"
  [ -e "$p/$folder" ] && fail "$what: the folder $folder was left"
  [ -e "$p/$menu_below" ] && fail "$what: the Start-menu folder was left"
  key_exists "$p" "$uninstall_key" && fail "$what: the installed-programs entry was left"
  key_exists "$p" "$program_key" && fail "$what: the program's registry key was left"
}

# A folder nobody may write (Wine runs as root here, so a folder of the process file system stands for it).
cp -a "$work/fresh" "$work/p-folder"
before=$status
code=0; win "$work/p-folder" "$setup" /S '/D=Z:\proc\MediaVantrell' || code=$?
message=$(silent_log "$work/p-folder")
[ "$code" = 2 ] || fail "unwritable folder: exit code $code, not 2"
case "$message" in *"cannot write to the folder Z:\\proc\\MediaVantrell"*) ;; *) fail "unwritable folder: message '$message'" ;; esac
nothing_left "$work/p-folder" "unwritable folder" "$installed_below"
[ "$status" = "$before" ] && ok "a folder it cannot write stops the setup with: $message"

# A registry key that cannot hold lasting subkeys.
cp -a "$work/fresh" "$work/p-registry"
code=0; win "$work/p-registry" "$build/VolatileKey.exe" 'Software\Vantrell\Media\1.0' "$setup" /S '/D=C:\MediaVantrell' || code=$?
message=$(silent_log "$work/p-registry")
before=$status
[ "$code" = 2 ] || fail "unwritable registry: exit code $code, not 2"
case "$message" in *"cannot write the file format records to the registry"*) ;; *) fail "unwritable registry: message '$message'" ;; esac
nothing_left "$work/p-registry" "unwritable registry" "drive_c/MediaVantrell"
[ "$status" = "$before" ] && ok "a registry it cannot write stops the setup with: $message"

# --- the silent install ---------------------------------------------------------------------------------
p="$work/p-install"
cp -a "$work/fresh" "$p"
code=0; win "$p" "$setup" /S || code=$?
[ "$code" = 0 ] || { fail "the silent install ended with exit code $code"; silent_log "$p"; exit 1; }
before=$status
installed="$p/$installed_below"
if ! diff -r "$build/package/program" "$installed" -x Uninstall.exe > "$work/files.diff"; then
  fail "the installed folder is not the program folder:"; sed 's/^/  /' "$work/files.diff"
fi
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller in the installed folder"
[ -f "$p/$menu_below/Media Vantrell.lnk" ] || fail "no Start-menu shortcut"
[ "$(reg_value "$p" "$uninstall_key" DisplayVersion)" = "$version" ] || fail "the installed-programs entry's version is not $version"
[ "$(reg_value "$p" "$uninstall_key" Publisher)" = "Vantrell" ] || fail "the installed-programs entry has no publisher"
[ "$(reg_value "$p" "$uninstall_key" DisplayName)" = "Media Vantrell" ] || fail "the installed-programs entry has no name"
python3 - "$installed/MediaVantrell.exe" "$version" <<'PY' || status=1
import struct, sys
data, version = open(sys.argv[1], "rb").read(), sys.argv[2]
at = data.find(struct.pack("<I", 0xFEEF04BD))
ms, ls = struct.unpack_from("<II", data, at + 8) if at >= 0 else (0, 0)
fixed = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
key = "FileVersion".encode("utf-16-le") + b"\0\0"
k = data.find(key, max(at, 0))
text = ""
if k >= 0:
    v = k + len(key)
    v += (4 - v % 4) % 4          # the value starts on a 32-bit boundary
    end = data.find(b"\0\0", v)
    while end >= 0 and (end - v) % 2:
        end = data.find(b"\0\0", end + 1)
    text = data[v:end].decode("utf-16-le")
if fixed != version or text != version:
    print("FAIL the version resource says %s (fixed) and '%s' (FileVersion), the project %s" % (fixed, text, version))
    sys.exit(1)
PY
export_signatures "$p" "$work/installed.reg"
python3 - "$src/installer" "$src/resources/Signatures.reg" "$work/installed.reg" <<'PY' || status=1
import sys
sys.path.insert(0, sys.argv[1])
import reg_records
shipped = reg_records.read_records(sys.argv[2])
installed = dict((name, dict(values)) for name, values in reg_records.read_records(sys.argv[3]))
wrong = [name for name, values in shipped if installed.get(name) != dict(values)]
for name in wrong[:10]:
    print("FAIL record %s is not in the registry as shipped" % name)
if wrong or not shipped:
    sys.exit(1)
print("ok   the registry holds all %d records of the shipped set" % len(shipped))
PY
[ "$status" = "$before" ] && ok "silent install: files, shortcut, entry and version $version as they should be"
# The installation as it is now, for the checks further down that each start from it in a prefix of their own.
cp -a "$p" "$work/installed"

# --- a reinstall over the user's records ---------------------------------------------------------------
sig='HKCU\Software\Vantrell\Media\1.0\Signatures'
WINEPREFIX="$p" wine reg add "$sig\\01000" /v Title /d "My own format" /f >/dev/null 2>&1
WINEPREFIX="$p" wine reg add "$sig\\01000" /v Signature01 /d "0='MYFMT'" /f >/dev/null 2>&1
# (A change that keeps the format searched: the wizard run below needs every picture format.)
WINEPREFIX="$p" wine reg add "$sig\\00030" /v Description /d "My JPEG pictures" /f >/dev/null 2>&1
WINEPREFIX="$p" wine reg delete "$sig\\00031" /f >/dev/null 2>&1
WINEPREFIX="$p" wineserver -w
code=0; win "$p" "$setup" /S || code=$?
[ "$code" = 0 ] || fail "the reinstall ended with exit code $code"
if ! diff -r "$build/package/program" "$installed" -x Uninstall.exe > "$work/files.diff"; then
  fail "the reinstalled folder is not the program folder (the earlier files left aside?):"; sed 's/^/  /' "$work/files.diff"
fi
export_signatures "$p" "$work/reinstalled.reg"
python3 - "$src/installer" "$src/resources/Signatures.reg" "$work/reinstalled.reg" <<'PY' || status=1
import sys
sys.path.insert(0, sys.argv[1])
import reg_records
shipped = dict((name, dict(values)) for name, values in reg_records.read_records(sys.argv[2]))
now = dict((name, dict(values)) for name, values in reg_records.read_records(sys.argv[3]))
failures = []
if now.get("01000") != {"Title": ("sz", "My own format"), "Signature01": ("sz", "0='MYFMT'")}:
    failures.append("the user's record 01000 did not survive the reinstall: %r" % now.get("01000"))
changed = dict(shipped["00030"], Description=("sz", "My JPEG pictures"))
if now.get("00030") != changed:
    failures.append("the user's change of record 00030 was overwritten")
for name, values in shipped.items():
    if name != "00030" and now.get(name) != values:
        failures.append("record %s is not as shipped after the reinstall" % name)
for f in failures[:10]:
    print("FAIL " + f)
if failures:
    sys.exit(1)
print("ok   a reinstall keeps the user's record and change, and brings back a deleted built-in record")
PY

# A setup that stops at its first check leaves the installation that is there as it was.
before=$status
code=0; win "$p" "$setup" /S '/D=Z:\proc\MediaVantrell' || code=$?
[ "$code" = 2 ] || fail "a second setup into an unwritable folder: exit code $code, not 2"
[ -f "$installed/MediaVantrell.exe" ] || fail "a stopped setup removed the installed program"
[ -f "$p/$menu_below/Media Vantrell.lnk" ] || fail "a stopped setup removed the installed program's shortcut"
key_exists "$p" "$uninstall_key" || fail "a stopped setup removed the installed program's entry"
[ "$status" = "$before" ] && ok "a setup that stops at its first check leaves the installed program as it was"

# --- the installed program at work ---------------------------------------------------------------------
mkdir -p "$work/recovered"
if E2E_PREFIX="$p" E2E_INSTALLED="$installed_below" E2E_FOLDERS="Filesystem Pictures" E2E_OUT_DIR="$work/recovered" \
   bash "$src/tests/scripts/wizard_end_to_end.sh" "$build" "$src" "$build/screens" installer_image/fat16_pictures.img; then
  ok "the installed program recovered the picture image through its wizard"
else
  fail "the installed program's wizard run"
fi

# --- the silent uninstall ------------------------------------------------------------------------------
mkdir -p "$installed/Recovered here"
cp "$fixtures/installer_image/fat16_pictures.img" "$installed/drive image.img"
printf 'a file the user recovered into the program folder\n' > "$installed/Recovered here/note.txt"
(cd "$work/recovered" && find . -type f -exec sha256sum {} + | sort) > "$work/recovered.before"
[ -s "$work/recovered.before" ] || fail "no recovered files to keep"
before=$status
code=0; win "$p" 'C:\Program Files\Media Vantrell\Uninstall.exe' /S || code=$?
[ "$code" = 0 ] || fail "the silent uninstall ended with exit code $code"
(cd "$build/package/program" && find . -type f) | while read -r f; do
  [ -e "$installed/$f" ] && echo "FAIL the uninstall left $f" && touch "$work/left"
done
[ -e "$work/left" ] && status=1
for gone in Uninstall.exe Languages media; do [ -e "$installed/$gone" ] && fail "the uninstall left $gone"; done
[ -e "$p/$menu_below" ] && fail "the uninstall left the Start-menu folder"
key_exists "$p" "$uninstall_key" && fail "the uninstall left the installed-programs entry"
key_exists "$p" "$sig\\01000" || fail "a silent uninstall removed the user's records"
cmp -s "$installed/drive image.img" "$fixtures/installer_image/fat16_pictures.img" || fail "the uninstall touched a drive image"
[ -f "$installed/Recovered here/note.txt" ] || fail "the uninstall removed a file saved in the program folder"
(cd "$work/recovered" && find . -type f -exec sha256sum {} + | sort) > "$work/recovered.after"
cmp -s "$work/recovered.before" "$work/recovered.after" || fail "the uninstall changed the recovered files"
[ "$status" = "$before" ] && ok "silent uninstall: program files, shortcuts and entry gone; settings, records and the user's files kept"

# --- an installation that must stay as it was -------------------------------------------------------------
# installation_state PREFIX FILE: what the user has of the installation: the program folder (every folder and
# file, with its bytes), the Start-menu folder, the installed-programs entry and the signature records.
installation_state() {
  local p="$1" out="$2"
  {
    (cd "$p/$installed_below" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
    echo "-- Start menu"
    (cd "$p/$menu_below" && find . -type f -exec sha256sum {} + | sort)
    echo "-- entry"
    # (Into a file: the query may be what brings up the prefix's Windows processes, and they would keep a
    # pipe open after it.)
    WINEPREFIX="$p" wine reg query "$uninstall_key" > "$out.entry" 2>&1
    tr -d '\r' < "$out.entry"
  } > "$out" 2>&1
  WINEPREFIX="$p" wine reg export 'HKCU\Software\Vantrell\Media\1.0\Signatures' "Z:${out//\//\\}.reg" /y >/dev/null 2>&1
}
# same_installation WHAT BEFORE AFTER
same_installation() {
  if ! diff "$2" "$3" > "$work/state.diff"; then
    fail "$1: the installation changed:"; sed 's/^/  /' "$work/state.diff" | head -20
  fi
  [ -s "$2.reg" ] || fail "$1: the signature records could not be read"
  cmp -s "$2.reg" "$3.reg" || fail "$1: the signature records changed"
}

# --- while the installed program runs -----------------------------------------------------------------------
p="$work/p-running"
cp -a "$work/installed" "$p"
installation_state "$p" "$work/running.before"
(cd "$p/$installed_below" && WINEPREFIX="$p" exec wine MediaVantrell.exe >>"$work/wine.log" 2>&1) &
# Its first start writes the settings, which it does after it has made its mutex (read through a file, as
# in installation_state).
settings_written() {
  WINEPREFIX="$p" wine reg query 'HKCU\Software\Vantrell\Media\1.0' /v Settings > "$work/settings.txt" 2>&1
  grep -q REG_BINARY "$work/settings.txt"
}
for _ in $(seq 1 300); do
  settings_written && break
  sleep 0.2
done
# short_name PREFIX FOLDER NAME: the short (8.3) name of the folder NAME in FOLDER.
short_name() {
  WINEPREFIX="$1" wine cmd /c dir /x "$2" > "$work/dir.txt" 2>/dev/null
  tr -d '\r' < "$work/dir.txt" | sed -n "s/.*<DIR> *\([^ ]*\) *$3\$/\1/p"
}
# refused WHAT MESSAGE PROGRAM ARGUMENTS...: run while the program runs (so with no wait for the prefix's
# processes), it must end with 2, say MESSAGE in the silent log and leave the installation as it was.
refused() {
  local what="$1" wanted="$2" before=$status code=0 message; shift 2
  WINEPREFIX="$p" wine "$@" >>"$work/wine.log" 2>&1 || code=$?
  message=$(silent_log "$p" | tail -1)
  [ "$code" = 2 ] || fail "$what while the program runs: exit code $code, not 2"
  case "$message" in *"$wanted"*) ;; *) fail "$what while the program runs: message '$message'" ;; esac
  installation_state "$p" "$work/running.after"
  same_installation "$what while the program runs" "$work/running.before" "$work/running.after"
  [ "$status" = "$before" ] && ok "$what while the program runs changes nothing and says: $message"
}
if ! settings_written; then
  fail "the installed program did not start"
else
  refused "a setup" "cannot go on while Media Vantrell is running" "$setup" /S
  # In its own folder (_?=), so that its exit code is its own and not that of a copy started elsewhere; the
  # folder is given by its short name, as _?= takes no quotes.
  short=$(short_name "$p" 'C:\' 'Program Files')\\$(short_name "$p" 'C:\Program Files' 'Media Vantrell')
  refused "an uninstall" "uninstaller cannot go on while Media Vantrell is running" \
    "$p/$installed_below/Uninstall.exe" /S "_?=C:\\$short"
fi
WINEPREFIX="$p" wineserver -k 2>/dev/null
WINEPREFIX="$p" wineserver -w
if E2E_PREFIX="$p" E2E_INSTALLED="$installed_below" E2E_OUT_DIR="$work/recovered-running" \
   bash "$src/tests/scripts/wizard_end_to_end.sh" "$build" "$src" "$build/screens" installer_image/fat16_pictures.img; then
  ok "the installation a setup refused to replace still recovers the picture image through its wizard"
else
  fail "the wizard run of the installation a setup refused to replace"
fi

# --- a reinstall that fails on the way ----------------------------------------------------------------------
p="$work/p-held"
cp -a "$work/installed" "$p"
# The user's records: one added, one built-in changed, one deleted and one emptied (both of which a reinstall
# writes again).
WINEPREFIX="$p" wine reg add "$sig\\01000" /v Title /d "My own format" /f >/dev/null 2>&1
WINEPREFIX="$p" wine reg add "$sig\\00030" /v Description /d "My JPEG pictures" /f >/dev/null 2>&1
WINEPREFIX="$p" wine reg delete "$sig\\00031" /f >/dev/null 2>&1
WINEPREFIX="$p" wine reg delete "$sig\\00032" /va /f >/dev/null 2>&1
WINEPREFIX="$p" wineserver -w
installation_state "$p" "$work/held.before"
# The help viewer holds the help file open, so that it can be neither moved nor written.
held='C:\Program Files\Media Vantrell\Vantrell.chm'
(WINEPREFIX="$p" exec wine hh.exe "$held" >>"$work/wine.log" 2>&1) &
for _ in $(seq 1 150); do
  WINEPREFIX="$p" wine cmd /c type nul '>>' "$held" > "$work/held.try" 2>&1
  grep -qi 'sharing violation' "$work/held.try" && break
  sleep 0.2
done
before=$status
code=0; WINEPREFIX="$p" wine "$setup" /S >>"$work/wine.log" 2>&1 || code=$?
message=$(silent_log "$p")
WINEPREFIX="$p" wineserver -k 2>/dev/null
WINEPREFIX="$p" wineserver -w
[ "$code" = 2 ] || fail "a reinstall over a file held open: exit code $code, not 2"
case "$message" in *"cannot write the program's files"*) ;; *) fail "a reinstall over a file held open: message '$message'" ;; esac
installation_state "$p" "$work/held.after"
same_installation "a reinstall over a file held open" "$work/held.before" "$work/held.after"
key_exists "$p" "$sig\\00031" && fail "a reinstall over a file held open left the record it wrote"
[ -z "$(WINEPREFIX="$p" wine reg query "$sig\\00032" 2>/dev/null | tr -d '\r' | grep REG_)" ] ||
  fail "a reinstall over a file held open left the values it wrote into an empty record"
[ "$status" = "$before" ] && ok "a reinstall that fails on the way leaves the installation and the records as they were: $message"

exit $status
