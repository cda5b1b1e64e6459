#!/bin/bash
# The two packages for Windows, tried under Wine in fresh prefixes of their own (no signature set imported
# beforehand: only the setup program brings it). Each row below runs in a copy of one prefix (a fresh one, or
# one with the silent install done), up to eight side by side, and checks the files, the shortcuts, the
# installed-programs entry, the records, the exit code and the log (every line of a run starts with the date,
# the time and the version):
#   - the portable archive holds the program folder, Signatures.reg and the text that says to open it;
#   - a setup that cannot write its folder, or the registry, stops with its message (exit code 2) and leaves no
#     file, key, shortcut or installed-programs entry; nor does one given a drive's root or a system folder;
#   - a silent install puts every file where it belongs, with the project's version in the program's version
#     resource and in the installed-programs entry, a Start-menu shortcut, the list of what it installed, the
#     payload's size in the entry, and every record of the shipped set;
#   - a reinstall keeps a record the user added (id 1000 and above) and a built-in record the user changed, and
#     brings back a built-in record the user deleted; a drive image saved in the folder is not counted in the
#     entry's size;
#   - the installed program, started from its installed folder, recovers the picture image's live files byte
#     for byte through the four-step wizard, and its sector scan finds each picture (wizard_end_to_end.sh);
#   - a silent uninstall removes the program's files, shortcuts and entry, keeps the settings and records,
#     and leaves the recovered files and anything else saved in the program's folder as they were;
#   - while the installed program runs, a setup and the uninstaller refuse (exit code 2, or 1 for Cancel in the
#     window's question) and change nothing, and that installation then still recovers the picture image;
#   - a reinstall that fails on the way (a file of the program folder held open by the help viewer) leaves
#     the earlier installation as it was: every file with its bytes, the uninstaller, the shortcuts, the entry
#     and the user's records, none of those this run added among them;
#   - the program folder on a drive of the test's own (a FUSE file system, tests/tools/installer_drive_fuse.py):
#     too small (refused before anything changes), filling up in the middle of a file, failing to give a file
#     back (exit code 3, the earlier copy named in the log and put back by Windows at its restart), a setup
#     killed halfway (the next setup, or the uninstaller, first undoes it), a program started meanwhile;
#   - an install into another folder, then a plain install (into that folder), another folder refused in silent
#     mode and moved to in a window, and a copy of the installation's folder whose uninstaller leaves the
#     installation alone; an upgrade that drops a file; a folder that holds another program's files; an
#     uninstall with a file held open (exit code 3, the entry kept for another try); another setup running.
# Usage: installer.sh BUILD SRC
set -uo pipefail
build=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixtures="${VANTRELL_FIXTURES:-$build/fixtures}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
unset WINEPREFIX
version=$(cat "$build/version.txt" 2>/dev/null)
setup="$build/MediaVantrell-$version-setup.exe"
portable="$build/MediaVantrell-$version-portable.zip"
probe="$build/InstallerProbe.exe"
for f in "$setup" "$portable" "$build/VolatileKey.exe" "$probe" "$fixtures/installer_image/fat16_pictures.img"; do
  [ -n "$version" ] && [ -f "$f" ] || { echo "FAIL missing: $f (version '$version')"; exit 1; }
done
for tool in wine wineserver wineboot Xvfb python3 makensis fusermount mountpoint i686-w64-mingw32-strip; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
[ -c /dev/fuse ] || { echo "FAIL: /dev/fuse is missing"; exit 1; }
# The FUSE binding is Debian's, for Debian's own Python (another python3 may come first on PATH).
py=/usr/bin/python3
"$py" -c 'import fusepy' 2>/dev/null || { echo "FAIL: python3-fusepy is missing"; exit 1; }
work=$(mktemp -d)
xvfb=""
cleanup() {
  local m
  for m in "$work"/*.mnt; do [ -f "$m" ] && fusermount -u "$(cat "$m")" 2>/dev/null; done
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

# run_in PREFIX COMMAND...: runs a Windows program in the prefix and gives its exit code; one that has not ended
# within five minutes (a window nobody answers) is ended.
run_in() { local prefix="$1"; shift; WINEPREFIX="$prefix" timeout -s KILL 300 wine "$@" >>"$work/wine.log" 2>&1; }
# win PREFIX COMMAND...: the same, and waits for every process it started (an uninstaller goes on in a copy of
# itself), again for five minutes at the most.
win() {
  local prefix="$1"; shift
  local code=0
  run_in "$prefix" "$@" || code=$?
  settle "$prefix"
  return $code
}
# settle PREFIX: waits for every process of the prefix, for five minutes at the most.
settle() {
  WINEPREFIX="$1" timeout 300 wineserver -w || { fail "a process of the prefix never ended"; WINEPREFIX="$1" wineserver -k; }
}
# ended PID: the exit code of a program the row started in the background; one that has not ended within five
# minutes is ended.
ended() {
  for _ in $(seq 1 3000); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null && fail "a program the row started in the background never ended"
  wait "$1"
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
  settle "$1"
}
silent_log() { find "$1/drive_c/users" -name 'Media Vantrell setup.log' -exec iconv -f UTF-16LE -t UTF-8 {} \; 2>/dev/null | tr -d '\r'; }
# new_log PREFIX: the next run's lines are the log's only ones.
new_log() { find "$1/drive_c/users" -name 'Media Vantrell setup.log' -delete 2>/dev/null; }
# dated_log WHAT PREFIX: every line of the log starts with the date, the time and a version.
dated_log() {
  local bad
  bad=$(silent_log "$2" | grep -v -E '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Media Vantrell [0-9.]+ (setup|uninstall): ')
  [ -z "$bad" ] || fail "$1: a log line without its date, time and version: $(echo "$bad" | head -1)"
  [ -n "$(silent_log "$2")" ] || fail "$1: the run wrote no line to the log"
}
# logged WHAT PREFIX TEXT: a line of the log holds TEXT.
logged() {
  silent_log "$2" | grep -q -F -- "$3" || { fail "$1: no log line says '$3'; the log:"; silent_log "$2" | sed 's/^/  /'; }
}

program_key='HKCU\Software\Vantrell'
sig='HKCU\Software\Vantrell\Media\1.0\Signatures'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MediaVantrell'
journal_key='HKLM\Software\Vantrell'
installed_below="drive_c/Program Files/Media Vantrell"
installed_win='C:\Program Files\Media Vantrell'
menu_below="drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Media Vantrell"
list_name="Installed files.txt"
kept_name="~Media Vantrell setup"

# The checks' own reading of what a setup wrote.
cat > "$work/checks.py" <<'PY'
import os, sys
what = sys.argv[1]
if what == "list":
    # list LISTFILE PROGRAM_DIR: the list of installed files names exactly the program's files, and the shortcuts
    listed, program = sys.argv[2:4]
    lines = [l for l in open(listed, encoding="utf-16-le").read().lstrip("\ufeff").splitlines() if l and l[0] != ";"]
    want = set("F " + os.path.relpath(os.path.join(r, f), program).replace("/", "\\")
               for r, d, fs in os.walk(program) for f in fs)
    want |= {"S Media Vantrell.lnk", "S Uninstall Media Vantrell.lnk"}
    if set(lines) != want or len(lines) != len(want):
        print("the list of installed files differs: %s more, %s missing" % (sorted(set(lines) - want), sorted(want - set(lines))))
        sys.exit(1)
elif what == "lnk":
    # lnk SHORTCUT WINDOWS_PATH: the shortcut leads there
    data, target = open(sys.argv[2], "rb").read().lower(), sys.argv[3].lower()
    if target.encode("cp1252") not in data and target.encode("utf-16-le") not in data:
        print("%s does not lead to %s" % (sys.argv[2], sys.argv[3]))
        sys.exit(1)
elif what == "records":
    # records INSTALLER_DIR SHIPPED EXPORTED: every record of the shipped set is there
    sys.path.insert(0, sys.argv[2])
    import reg_records
    shipped = [name for name, values in reg_records.read_records(sys.argv[3])]
    there = set(name for name, values in reg_records.read_records(sys.argv[4])) if os.path.exists(sys.argv[4]) else set()
    missing = [name for name in shipped if name not in there]
    if missing or not shipped:
        print("records missing: %s" % missing[:10])
        sys.exit(1)
PY
checks() { python3 "$work/checks.py" "$@"; }

# nothing_left PREFIX WHAT FOLDER_BELOW_PREFIX: no trace of an installation.
nothing_left() {
  local p="$1" what="$2" folder="$3"
  [ -e "$p/$folder" ] && fail "$what: the folder $folder was left"
  [ -e "$p/$menu_below" ] && fail "$what: the Start-menu folder was left"
  key_exists "$p" "$uninstall_key" && fail "$what: the installed-programs entry was left"
  key_exists "$p" "$program_key" && fail "$what: the program's registry key was left"
  key_exists "$p" "$journal_key" && fail "$what: the setup's record of its run was left"
}

# expect_installed WHAT PREFIX FOLDER_BELOW WINDOWS_FOLDER PROGRAM_DIR VERSION [USER_FILES_DIR]: the installation
# in the folder is whole: the program's files (and the user's, as that folder holds them), the uninstaller, the
# list of what was installed, both shortcuts leading into the folder, the entry naming it, every record, and
# nothing left of the run (no kept folder, no record of it).
expect_installed() {
  local what="$1" p="$2" below="$3" winfolder="$4" program="$5" ver="$6" user="${7:-}"
  local expected="$work/expected-$RANDOM$RANDOM"
  cp -a "$program" "$expected"
  [ -n "$user" ] && cp -a "$user/." "$expected/"
  if ! diff -r "$expected" "$p/$below" -x Uninstall.exe -x "$list_name" > "$expected.diff"; then
    fail "$what: the installed folder is not the program folder:"; sed 's/^/  /' "$expected.diff" | head -20
  fi
  rm -rf "$expected" "$expected.diff"
  [ -f "$p/$below/Uninstall.exe" ] || fail "$what: no uninstaller in the installed folder"
  checks list "$p/$below/$list_name" "$program" || fail "$what: the list of installed files"
  checks lnk "$p/$menu_below/Media Vantrell.lnk" "$winfolder\\MediaVantrell.exe" || fail "$what: the program's shortcut"
  checks lnk "$p/$menu_below/Uninstall Media Vantrell.lnk" "$winfolder\\Uninstall.exe" || fail "$what: the uninstaller's shortcut"
  [ "$(reg_value "$p" "$uninstall_key" InstallLocation)" = "$winfolder" ] || fail "$what: the entry does not name $winfolder"
  [ "$(reg_value "$p" "$uninstall_key" DisplayVersion)" = "$ver" ] || fail "$what: the entry's version is not $ver"
  case "$(reg_value "$p" "$uninstall_key" QuietUninstallString)" in
    *"Uninstall.exe\" /S _?=$winfolder") ;;
    *) fail "$what: the entry's silent uninstall does not run in $winfolder" ;;
  esac
  key_exists "$p" "$journal_key" && fail "$what: the setup's record of its run was left"
  [ -e "$p/$below/$kept_name" ] && fail "$what: the folder of kept files was left"
  local records="$work/records-$RANDOM$RANDOM.reg"
  export_signatures "$p" "$records"
  checks records "$src/installer" "$src/resources/Signatures.reg" "$records" || fail "$what: the records"
  rm -f "$records"
}

# installation_state PREFIX FILE [FOLDER_BELOW]: what the user has of the installation: the program folder (every
# folder and file, with its bytes), the Start-menu folder, the installed-programs entry (values and types), the
# signature records and the setup's record of a run (FILE.journal).
installation_state() {
  local p="$1" out="$2" below="${3:-$installed_below}"
  {
    if [ -d "$p/$below" ]; then
      (cd "$p/$below" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
    else
      echo "no program folder"
    fi
    echo "-- Start menu"
    [ -d "$p/$menu_below" ] && (cd "$p/$menu_below" && find . -type f -exec sha256sum {} + | sort)
    echo "-- entry"
    # (Into a file: the query may be what brings up the prefix's Windows processes, and they would keep a
    # pipe open after it.)
    WINEPREFIX="$p" wine reg query "$uninstall_key" > "$out.entry" 2>&1
    tr -d '\r' < "$out.entry"
  } > "$out" 2>&1
  WINEPREFIX="$p" wine reg query "$journal_key" /s > "$out.journal.raw" 2>&1
  tr -d '\r' < "$out.journal.raw" > "$out.journal"
  WINEPREFIX="$p" wine reg export "$sig" "Z:${out//\//\\}.reg" /y >/dev/null 2>&1
}
# same_installation WHAT BEFORE AFTER
same_installation() {
  if ! diff "$2" "$3" > "$3.diff"; then
    fail "$1: the installation changed:"; sed 's/^/  /' "$3.diff" | head -20
  fi
  [ -s "$2.reg" ] || fail "$1: the signature records could not be read"
  cmp -s "$2.reg" "$3.reg" || fail "$1: the signature records changed"
  diff -q "$2.journal" "$3.journal" >/dev/null || { fail "$1: the setup's record of a run changed:"; sed 's/^/  /' "$3.journal" | head -8; }
}
# entry_whole WHAT PREFIX: the entry's uninstaller is there.
entry_whole() {
  local exe
  exe=$(reg_value "$2" "$uninstall_key" UninstallString | tr -d '"')
  [ -n "$exe" ] || { fail "$1: no installed-programs entry"; return; }
  exe="${exe#C:\\}"
  [ -f "$2/drive_c/${exe//\\//}" ] || fail "$1: the entry points at a missing uninstaller ($exe)"
}

# --- the drive of the test's own -------------------------------------------------------------------------------
# on_test_drive PREFIX RULES_JSON: the program folder is served from now on by a FUSE file system over its own
# bytes, misbehaving as the rules say (tests/tools/installer_drive_fuse.py); the rules live in PREFIX.rules.
on_test_drive() {
  local p="$1" mnt="$1/$installed_below"
  mv "$mnt" "$p.backing" && mkdir "$mnt" || return 1
  echo "$2" > "$p.rules"
  echo "$mnt" > "$work/$(basename "$p").mnt"
  "$py" "$src/tests/tools/installer_drive_fuse.py" "$p.backing" "$mnt" "$p.rules" > "$p.fuse.log" 2>&1 &
  echo $! > "$p.fuse.pid"
  for _ in $(seq 1 100); do mountpoint -q "$mnt" && return 0; sleep 0.1; done
  echo "FAIL the test's drive could not be mounted:"; cat "$p.fuse.log"; return 1
}
# off_test_drive PREFIX: the folder back on the plain disk, with what the drive holds.
off_test_drive() {
  local p="$1" mnt="$1/$installed_below"
  fusermount -u "$mnt"
  wait "$(cat "$p.fuse.pid")" 2>/dev/null
  rm -f "$work/$(basename "$p").mnt"
  rmdir "$mnt" && mv "$p.backing" "$mnt"
}
# wait_for_file FILE: until the file is there (a rule's call waits), within a generous while.
wait_for_file() { for _ in $(seq 1 1200); do [ -e "$1" ] && return 0; sleep 0.1; done; return 1; }

# hold_help_file PREFIX: the help viewer holds the installed help file ($held) open, so that it can be neither
# moved, written nor deleted.
hold_help_file() {
  held='C:\Program Files\Media Vantrell\Vantrell.chm'
  (WINEPREFIX="$1" exec wine hh.exe "$held" >>"$work/wine.log" 2>&1) &
  for _ in $(seq 1 150); do
    WINEPREFIX="$1" wine cmd /c type nul '>>' "$held" > "$1.held" 2>&1
    grep -qi 'sharing violation' "$1.held" && return 0
    sleep 0.2
  done
  fail "the help viewer did not hold the help file"
}
# hold_marks PREFIX NAME...: a process of the prefix holds mutexes of these names, until kill $holder.
hold_marks() {
  local p="$1"; shift
  (WINEPREFIX="$p" exec wine "$probe" hold "$@" > "$p.holder" 2>&1) &
  holder=$!
  for _ in $(seq 1 600); do grep -q held "$p.holder" 2>/dev/null && return 0; sleep 0.1; done
  fail "no process could hold $*"
}

# --- rows side by side -------------------------------------------------------------------------------------------
slots=8
rows=()
row_pids=()
running_rows() { local n=0 pid; for pid in "${row_pids[@]}"; do kill -0 "$pid" 2>/dev/null && n=$((n + 1)); done; echo $n; }
# row NAME FUNCTION [ARGUMENTS...]: the check in the background, its lines kept for the end. INSTALLER_ROWS, when
# set, names the only rows to run (a space between), for work on one of them.
row() {
  local name="$1"; shift
  [ -z "${INSTALLER_ROWS:-}" ] || [[ " $INSTALLER_ROWS " == *" $name "* ]] || return 0
  while [ "$(running_rows)" -ge "$slots" ]; do sleep 0.2; done
  rows+=("$name")
  ( status=0; "$@"; echo "$status" > "$work/row-$name.status" ) > "$work/row-$name.out" 2>&1 &
  row_pids+=($!)
}
finish_rows() {
  wait "${row_pids[@]}"
  local name
  for name in "${rows[@]}"; do
    cat "$work/row-$name.out"
    [ "$(cat "$work/row-$name.status" 2>/dev/null)" = 0 ] || { status=1; echo "FAIL the row '$name' did not finish"; }
  done
}
# prefix_of NAME FROM: a copy of a prefix for a row; gone with the row's end (end_prefix).
prefix_of() { cp -a "$2" "$work/p-$1"; echo "$work/p-$1"; }
end_prefix() { WINEPREFIX="$1" wineserver -k 2>/dev/null; WINEPREFIX="$1" wineserver -w; rm -rf "$1" "$1".*; }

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

# --- the next version's setup, and a fresh prefix -------------------------------------------------------------
# The next version, made from this one's program folder by the same setup script: one language file dropped,
# a page added, the help file changed.
IFS=. read -r v1 v2 v3 v4 <<< "$version"
next_version="$v1.$v2.$v3.$((v4 + 1))"
next_setup="$work/MediaVantrell-$next_version-setup.exe"
next_program="$work/next-stage/program"
make_next_setup() {
  local b="$work/next-build"
  mkdir -p "$b" && cp -a "$build/package/program/." "$b/" &&
    rm "$b/Languages/Russian.lng" &&
    printf '<html><body>What is new</body></html>\n' > "$b/media/whatsnew.html" &&
    printf 'the next version\n' >> "$b/Vantrell.chm" &&
    python3 "$src/installer/stage.py" "$b" "$work/next-stage" "$(command -v i686-w64-mingw32-strip)" \
      "$src/resources/Signatures.reg" &&
    makensis -V1 -DVERSION="$next_version" -DSTAGE="$work/next-stage" -DOUTFILE="$next_setup" \
      "$src/installer/MediaVantrell.nsi"
}
make_next_setup > "$work/next-setup.log" 2>&1 &
next_pid=$!
if ! bash "$src/tests/setup-prefix.sh" "$work/fresh" "$src" installer > "$work/prefix.log" 2>&1; then
  echo "FAIL the fresh prefix could not be made"; cat "$work/prefix.log"; exit 1
fi
key_exists "$work/fresh" "$program_key" && { echo "FAIL the fresh prefix already holds the program's key"; exit 1; }
wait $next_pid || { echo "FAIL the next version's setup could not be made:"; cat "$work/next-setup.log"; exit 1; }

# --- rows in a fresh prefix --------------------------------------------------------------------------------------

# A folder nobody may write (Wine runs as root here, so a folder of the process file system stands for it).
row_unwritable_folder() {
  local p; p=$(prefix_of folder "$work/fresh")
  local code=0; win "$p" "$setup" /S '/D=Z:\proc\MediaVantrell' || code=$?
  local message; message=$(silent_log "$p")
  [ "$code" = 2 ] || fail "unwritable folder: exit code $code, not 2"
  case "$message" in *"cannot write to the folder Z:\\proc\\MediaVantrell"*"Nothing was installed."*) ;; *) fail "unwritable folder: message '$message'" ;; esac
  dated_log "unwritable folder" "$p"
  nothing_left "$p" "unwritable folder" "$installed_below"
  [ "$status" = 0 ] && ok "a folder it cannot write stops the setup with: $message"
  end_prefix "$p"
}

# A registry key that cannot hold lasting subkeys.
row_unwritable_registry() {
  local p; p=$(prefix_of registry "$work/fresh")
  local code=0; win "$p" "$build/VolatileKey.exe" 'Software\Vantrell\Media\1.0' "$setup" /S '/D=C:\MediaVantrell' || code=$?
  local message; message=$(silent_log "$p")
  [ "$code" = 2 ] || fail "unwritable registry: exit code $code, not 2"
  case "$message" in *"cannot write the file format records to the registry"*) ;; *) fail "unwritable registry: message '$message'" ;; esac
  nothing_left "$p" "unwritable registry" "drive_c/MediaVantrell"
  [ "$status" = 0 ] && ok "a registry it cannot write stops the setup with: $message"
  end_prefix "$p"
}

# Drive roots and the system's folders are no program folder.
row_refused_folders() {
  local p; p=$(prefix_of refused "$work/fresh")
  local folder below code
  for folder in 'C:\' 'C:\windows' 'C:\windows\system32\Media Vantrell' 'C:\Program Files' 'C:\ProgramData' 'C:\users'; do
    below="drive_c/${folder#C:\\}"; below="${below//\\//}"
    [ -d "$p/$below" ] && (cd "$p/$below" && find . -maxdepth 1 | sort) > "$p.before"
    new_log "$p"
    code=0; win "$p" "$probe" run "\"Z:${setup//\//\\}\" /S /D=$folder" || code=$?
    [ "$code" = 2 ] || fail "the folder $folder: exit code $code, not 2"
    logged "the folder $folder" "$p" "does not install into ${folder%\\},"
    dated_log "the folder $folder" "$p"
    nothing_left "$p" "the folder $folder" "$installed_below"
    [ -e "$p/drive_c/windows/system32/Media Vantrell" ] && fail "the folder $folder: a folder was made in the system's"
    [ -f "$p.before" ] && { (cd "$p/$below" && find . -maxdepth 1 | sort) | cmp -s - "$p.before" || fail "the folder $folder: files were added"; }
    rm -f "$p.before"
  done
  [ "$status" = 0 ] && ok "a drive's root and the system's folders are refused, with nothing made"
  end_prefix "$p"
}

# A folder that holds another program's files: refused silently; in a window, a warning, and a name of the
# program's own that is already there is never written over.
row_other_programs_folder() {
  local p; p=$(prefix_of others "$work/fresh")
  local tools="$p/drive_c/Tools"
  mkdir -p "$tools/media" "$p/drive_c/Notes"
  printf 'another program'"'"'s uninstaller\n' > "$tools/Uninstall.exe"
  printf '<html>the user'"'"'s own page</html>\n' > "$tools/media/index.html"
  printf 'the user'"'"'s notes\n' > "$p/drive_c/Notes/notes.txt"
  (cd "$p/drive_c" && find Tools Notes -type f -exec sha256sum {} + | sort) > "$p.before"
  local code=0; win "$p" "$setup" /S '/D=C:\Tools' || code=$?
  [ "$code" = 2 ] || fail "a folder with another program's files: exit code $code, not 2"
  logged "a folder with another program's files" "$p" 'The folder C:\Tools already holds other files'
  dated_log "a folder with another program's files" "$p"
  nothing_left "$p" "a folder with another program's files" "$installed_below"
  (cd "$p/drive_c" && find Tools Notes -type f -exec sha256sum {} + | sort) | cmp -s - "$p.before" ||
    fail "a folder with another program's files: they changed"
  # In a window: a file of the same name stops it there (the user cancels then), other files are asked about.
  (WINEPREFIX="$p" exec wine "$setup" '/D=C:\Tools' >>"$work/wine.log" 2>&1) &
  local pid=$!
  WINEPREFIX="$p" wine "$probe" click "Installer Language=OK" "Welcome to=Next >" "Choose Install Location=Install" \
    'already holds a file named=OK' "Choose Install Location=Cancel" "Are you sure=Yes" > "$p.probe" 2>&1 ||
    { fail "a folder with another program's files, in a window:"; sed 's/^/  /' "$p.probe"; kill -9 $pid; }
  code=0; ended $pid || code=$?
  [ "$code" = 1 ] || fail "a folder with another program's files, cancelled in a window: exit code $code, not 1"
  (cd "$p/drive_c" && find Tools Notes -type f -exec sha256sum {} + | sort) | cmp -s - "$p.before" ||
    fail "a folder with another program's files, in a window: they changed"
  nothing_left "$p" "a folder with another program's files, in a window" "$installed_below"
  (WINEPREFIX="$p" exec wine "$setup" '/D=C:\Notes' >>"$work/wine.log" 2>&1) &
  pid=$!
  WINEPREFIX="$p" wine "$probe" click "Installer Language=OK" "Welcome to=Next >" "Choose Install Location=Install" \
    'The folder C:\Notes already holds other files=Yes' "Completing=Run Media Vantrell" "Completing=Finish" > "$p.probe" 2>&1 ||
    { fail "a folder with the user's files, in a window:"; sed 's/^/  /' "$p.probe"; kill -9 $pid; }
  code=0; ended $pid || code=$?
  settle "$p"
  [ "$code" = 0 ] || fail "a folder with the user's files, accepted in a window: exit code $code, not 0"
  mkdir -p "$p.user" && cp "$p/drive_c/Notes/notes.txt" "$p.user/"
  expect_installed "a folder with the user's files, accepted in a window" "$p" "drive_c/Notes" 'C:\Notes' "$build/package/program" "$version" "$p.user"
  code=0; win "$p" "$probe" quiet-uninstall || code=$?
  [ "$code" = 0 ] || fail "the uninstall from a folder with the user's files: exit code $code, not 0"
  [ "$(ls -A "$p/drive_c/Notes")" = notes.txt ] || fail "the uninstall from a folder with the user's files left: $(ls -A "$p/drive_c/Notes")"
  (cd "$p/drive_c" && find Tools Notes -type f -exec sha256sum {} + | sort) | cmp -s - "$p.before" ||
    fail "the uninstall from a folder with the user's files changed them"
  [ "$status" = 0 ] && ok "a folder of another program's files is refused silently; in a window a name of its own stops it, other files are asked about, kept, and kept by the uninstall"
  end_prefix "$p"
}

# One installation: a plain setup goes where the installation is; another folder is refused in silent mode; an
# old copy of the folder's uninstaller leaves the installation alone.
row_another_folder() {
  local p; p=$(prefix_of elsewhere "$work/fresh")
  local code=0; win "$p" "$setup" /S '/D=C:\MV1' || code=$?
  [ "$code" = 0 ] || fail "an install into C:\\MV1: exit code $code, not 0"
  new_log "$p"
  code=0; win "$p" "$setup" /S || code=$?
  [ "$code" = 0 ] || fail "a plain install after one into C:\\MV1: exit code $code, not 0"
  logged "a plain install after one into C:\\MV1" "$p" 'is installed in C:\MV1.'
  [ -e "$p/$installed_below" ] && fail "a plain install after one into C:\\MV1 went into Program Files"
  expect_installed "a plain install after one into C:\\MV1" "$p" "drive_c/MV1" 'C:\MV1' "$build/package/program" "$version"
  installation_state "$p" "$p.before" "drive_c/MV1"
  new_log "$p"
  code=0; win "$p" "$setup" /S '/D=C:\MV2' || code=$?
  [ "$code" = 2 ] || fail "a silent install into C:\\MV2 beside C:\\MV1: exit code $code, not 2"
  logged "a silent install into C:\\MV2 beside C:\\MV1" "$p" 'Media Vantrell is already installed in C:\MV1'
  [ -e "$p/drive_c/MV2" ] && fail "a silent install into C:\\MV2 beside C:\\MV1 made C:\\MV2"
  installation_state "$p" "$p.after" "drive_c/MV1"
  same_installation "a silent install into C:\\MV2 beside C:\\MV1" "$p.before" "$p.after"
  # A copy of the folder, with its uninstaller: that one removes its own folder's files only.
  cp -a "$p/drive_c/MV1" "$p/drive_c/MVcopy"
  new_log "$p"
  code=0; win "$p" 'C:\MVcopy\Uninstall.exe' /S '_?=C:\MVcopy' || code=$?
  [ "$code" = 0 ] || fail "the uninstaller of a copy of C:\\MV1: exit code $code, not 0"
  logged "the uninstaller of a copy of C:\\MV1" "$p" 'the installation in C:\MV1 stays as it is'
  [ -e "$p/drive_c/MVcopy" ] && fail "the uninstaller of a copy of C:\\MV1 left its folder: $(ls -A "$p/drive_c/MVcopy")"
  installation_state "$p" "$p.after" "drive_c/MV1"
  same_installation "the uninstaller of a copy of C:\\MV1" "$p.before" "$p.after"
  new_log "$p"
  code=0; win "$p" "$probe" quiet-uninstall || code=$?
  [ "$code" = 0 ] || fail "the entry's silent uninstall of C:\\MV1: exit code $code, not 0"
  dated_log "the entry's silent uninstall of C:\\MV1" "$p"
  [ -e "$p/drive_c/MV1" ] && fail "the entry's silent uninstall of C:\\MV1 left: $(ls -A "$p/drive_c/MV1")"
  [ -e "$p/$menu_below" ] && fail "the entry's silent uninstall of C:\\MV1 left the Start-menu folder"
  key_exists "$p" "$uninstall_key" && fail "the entry's silent uninstall of C:\\MV1 left the entry"
  key_exists "$p" "$sig\\00030" || fail "the entry's silent uninstall of C:\\MV1 removed the records"
  [ "$status" = 0 ] && ok "one installation: a plain setup goes to C:\\MV1, a silent one into C:\\MV2 is refused, a copy's uninstaller leaves it alone, its own removes it"
  end_prefix "$p"
}

row unwritable-folder row_unwritable_folder
row unwritable-registry row_unwritable_registry
row refused-folders row_refused_folders
row other-programs-folder row_other_programs_folder
row another-folder row_another_folder

# --- the silent install ---------------------------------------------------------------------------------
p="$work/p-install"
cp -a "$work/fresh" "$p"
code=0; win "$p" "$setup" /S || code=$?
[ "$code" = 0 ] || { fail "the silent install ended with exit code $code"; silent_log "$p"; finish_rows; exit 1; }
before=$status
installed="$p/$installed_below"
expect_installed "silent install" "$p" "$installed_below" "$installed_win" "$build/package/program" "$version"
[ "$(reg_value "$p" "$uninstall_key" Publisher)" = "Vantrell" ] || fail "the installed-programs entry has no publisher"
[ "$(reg_value "$p" "$uninstall_key" DisplayName)" = "Media Vantrell" ] || fail "the installed-programs entry has no name"
logged "silent install" "$p" "Media Vantrell $version is installed in $installed_win."
dated_log "silent install" "$p"
# The entry's size is the program's: at least its files, at most a cluster more each.
size_kb=$(($(reg_value "$p" "$uninstall_key" EstimatedSize)))
files_bytes=$(find "$build/package/program" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
file_count=$(find "$build/package/program" -type f | wc -l)
[ $((size_kb * 1024)) -ge "$files_bytes" ] && [ $((size_kb * 1024)) -le $((files_bytes + file_count * 4096)) ] ||
  fail "the entry's size, $size_kb KB, is not the program's files' ($files_bytes bytes)"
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
[ "$status" = "$before" ] && ok "silent install: files, list, shortcuts, entry, its size and version $version as they should be"
# The installation as it is now, for the rows below that each start from it in a prefix of their own.
new_log "$p"
settle "$p"
mv "$p" "$work/installed"

# --- rows from the installation ------------------------------------------------------------------------------

# A reinstall over the user's records, the installed program at work, and the silent uninstall.
row_reinstall() {
  local p; p=$(prefix_of reinstall "$work/installed")
  local installed="$p/$installed_below"
  WINEPREFIX="$p" wine reg add "$sig\\01000" /v Title /d "My own format" /f >/dev/null 2>&1
  WINEPREFIX="$p" wine reg add "$sig\\01000" /v Signature01 /d "0='MYFMT'" /f >/dev/null 2>&1
  # (A change that keeps the format searched: the wizard run below needs every picture format.)
  WINEPREFIX="$p" wine reg add "$sig\\00030" /v Description /d "My JPEG pictures" /f >/dev/null 2>&1
  WINEPREFIX="$p" wine reg delete "$sig\\00031" /f >/dev/null 2>&1
  settle "$p"
  local size_before; size_before=$(reg_value "$p" "$uninstall_key" EstimatedSize)
  # A drive image saved into the program folder is the user's, not part of the program's size.
  cp "$fixtures/installer_image/fat16_pictures.img" "$installed/drive image.img"
  local code=0; win "$p" "$setup" /S || code=$?
  [ "$code" = 0 ] || fail "the reinstall ended with exit code $code"
  mkdir -p "$p.user" && cp "$installed/drive image.img" "$p.user/"
  expect_installed "the reinstall" "$p" "$installed_below" "$installed_win" "$build/package/program" "$version" "$p.user"
  [ "$(reg_value "$p" "$uninstall_key" EstimatedSize)" = "$size_before" ] ||
    fail "the reinstall counted the drive image saved in the folder into the entry's size"
  cmp -s "$installed/drive image.img" "$fixtures/installer_image/fat16_pictures.img" || fail "the reinstall touched a drive image"
  rm "$installed/drive image.img"
  export_signatures "$p" "$p.reinstalled.reg"
  python3 - "$src/installer" "$src/resources/Signatures.reg" "$p.reinstalled.reg" <<'PY' || status=1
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
  local before=$status
  code=0; win "$p" "$setup" /S '/D=Z:\proc\MediaVantrell' || code=$?
  [ "$code" = 2 ] || fail "a second setup into an unwritable folder: exit code $code, not 2"
  [ -f "$installed/MediaVantrell.exe" ] || fail "a stopped setup removed the installed program"
  [ -f "$p/$menu_below/Media Vantrell.lnk" ] || fail "a stopped setup removed the installed program's shortcut"
  key_exists "$p" "$uninstall_key" || fail "a stopped setup removed the installed program's entry"
  [ "$status" = "$before" ] && ok "a setup that stops at its first check leaves the installed program as it was"

  # The installed program at work.
  mkdir -p "$p.recovered"
  if E2E_PREFIX="$p" E2E_INSTALLED="$installed_below" E2E_FOLDERS="Filesystem Pictures" E2E_OUT_DIR="$p.recovered" \
     bash "$src/tests/scripts/wizard_end_to_end.sh" "$build" "$src" "$build/screens" installer_image/fat16_pictures.img; then
    ok "the installed program recovered the picture image through its wizard"
  else
    fail "the installed program's wizard run"
  fi

  # The silent uninstall.
  mkdir -p "$installed/Recovered here"
  cp "$fixtures/installer_image/fat16_pictures.img" "$installed/drive image.img"
  printf 'a file the user recovered into the program folder\n' > "$installed/Recovered here/note.txt"
  (cd "$p.recovered" && find . -type f -exec sha256sum {} + | sort) > "$p.recovered.before"
  [ -s "$p.recovered.before" ] || fail "no recovered files to keep"
  before=$status
  new_log "$p"
  code=0; win "$p" 'C:\Program Files\Media Vantrell\Uninstall.exe' /S || code=$?
  [ "$code" = 0 ] || fail "the silent uninstall ended with exit code $code"
  local f
  for f in $(cd "$build/package/program" && find . -type f) Uninstall.exe "$list_name" Languages media; do
    [ -e "$installed/$f" ] && fail "the uninstall left $f"
  done
  [ -e "$p/$menu_below" ] && fail "the uninstall left the Start-menu folder"
  key_exists "$p" "$uninstall_key" && fail "the uninstall left the installed-programs entry"
  key_exists "$p" "$sig\\01000" || fail "a silent uninstall removed the user's records"
  cmp -s "$installed/drive image.img" "$fixtures/installer_image/fat16_pictures.img" || fail "the uninstall touched a drive image"
  [ -f "$installed/Recovered here/note.txt" ] || fail "the uninstall removed a file saved in the program folder"
  (cd "$p.recovered" && find . -type f -exec sha256sum {} + | sort) > "$p.recovered.after"
  cmp -s "$p.recovered.before" "$p.recovered.after" || fail "the uninstall changed the recovered files"
  logged "the silent uninstall" "$p" "Media Vantrell is removed from $installed_win."
  dated_log "the silent uninstall" "$p"
  [ "$status" = "$before" ] && ok "silent uninstall: program files, shortcuts and entry gone; settings, records and the user's files kept"
  end_prefix "$p"
}

# While the installed program runs.
row_program_running() {
  local p; p=$(prefix_of running "$work/installed")
  installation_state "$p" "$p.before"
  (cd "$p/$installed_below" && WINEPREFIX="$p" exec wine MediaVantrell.exe >>"$work/wine.log" 2>&1) &
  # Its first start writes the settings, which it does after it has made its mutex (read through a file, as
  # in installation_state).
  settings_written() {
    WINEPREFIX="$p" wine reg query 'HKCU\Software\Vantrell\Media\1.0' /v Settings > "$p.settings" 2>&1
    grep -q REG_BINARY "$p.settings"
  }
  for _ in $(seq 1 300); do
    settings_written && break
    sleep 0.2
  done
  # short_name FOLDER NAME: the short (8.3) name of the folder NAME in FOLDER.
  short_name() {
    WINEPREFIX="$p" wine cmd /c dir /x "$1" > "$p.dir" 2>/dev/null
    tr -d '\r' < "$p.dir" | sed -n "s/.*<DIR> *\([^ ]*\) *$2\$/\1/p"
  }
  # refused WHAT MESSAGE CODE PROGRAM ARGUMENTS...: run while the program runs (so with no wait for the prefix's
  # processes), it must end with CODE, say MESSAGE in the log and leave the installation as it was.
  refused() {
    local what="$1" wanted="$2" want_code="$3" before=$status code=0 message; shift 3
    new_log "$p"
    run_in "$p" "$@" || code=$?
    message=$(silent_log "$p" | tail -1)
    [ "$code" = "$want_code" ] || fail "$what while the program runs: exit code $code, not $want_code"
    case "$message" in *"$wanted"*) ;; *) fail "$what while the program runs: message '$message'" ;; esac
    dated_log "$what while the program runs" "$p"
    installation_state "$p" "$p.after"
    same_installation "$what while the program runs" "$p.before" "$p.after"
    [ "$status" = "$before" ] && ok "$what while the program runs changes nothing and says: $message"
  }
  if ! settings_written; then
    fail "the installed program did not start"
  else
    refused "a setup" "cannot go on while Media Vantrell is running" 2 "$setup" /S
    # In its own folder (_?=), so that its exit code is its own and not that of a copy started elsewhere; the
    # folder is given by its short name, as _?= takes no quotes.
    local short; short=$(short_name 'C:\' 'Program Files')\\$(short_name 'C:\Program Files' 'Media Vantrell')
    refused "an uninstall" "uninstaller cannot go on while Media Vantrell is running" 2 \
      "$p/$installed_below/Uninstall.exe" /S "_?=C:\\$short"
    refused "the entry's silent uninstall" "uninstaller cannot go on while Media Vantrell is running" 2 "$probe" quiet-uninstall
    # In a window the user is asked; Cancel stops it with NSIS's exit code for a cancelled setup.
    new_log "$p"
    (WINEPREFIX="$p" exec wine "$setup" >>"$work/wine.log" 2>&1) &
    local pid=$! code=0
    WINEPREFIX="$p" wine "$probe" click "Welcome to=Next >" "Choose Install Location=Install" \
      "choose Retry to go on with the setup=Cancel" > "$p.probe" 2>&1 ||
      { fail "the setup's question while the program runs:"; sed 's/^/  /' "$p.probe"; kill -9 $pid; }
    ended $pid || code=$?
    [ "$code" = 1 ] || fail "a setup cancelled while the program runs: exit code $code, not 1"
    logged "a setup cancelled while the program runs" "$p" "cannot go on while Media Vantrell is running"
    installation_state "$p" "$p.after"
    same_installation "a setup cancelled while the program runs" "$p.before" "$p.after"
  fi
  WINEPREFIX="$p" wineserver -k 2>/dev/null
  settle "$p"
  if E2E_PREFIX="$p" E2E_INSTALLED="$installed_below" E2E_OUT_DIR="$p.recovered" \
     bash "$src/tests/scripts/wizard_end_to_end.sh" "$build" "$src" "$build/screens" installer_image/fat16_pictures.img; then
    ok "the installation a setup refused to replace still recovers the picture image through its wizard"
  else
    fail "the wizard run of the installation a setup refused to replace"
  fi
  end_prefix "$p"
}

# A reinstall that fails on the way.
row_file_held_open() {
  local p; p=$(prefix_of held "$work/installed")
  # The user's records: one added, one built-in changed, one deleted and one emptied (both of which a reinstall
  # writes again).
  WINEPREFIX="$p" wine reg add "$sig\\01000" /v Title /d "My own format" /f >/dev/null 2>&1
  WINEPREFIX="$p" wine reg add "$sig\\00030" /v Description /d "My JPEG pictures" /f >/dev/null 2>&1
  WINEPREFIX="$p" wine reg delete "$sig\\00031" /f >/dev/null 2>&1
  WINEPREFIX="$p" wine reg delete "$sig\\00032" /va /f >/dev/null 2>&1
  settle "$p"
  installation_state "$p" "$p.before"
  hold_help_file "$p"
  local code=0; run_in "$p" "$setup" /S || code=$?
  local message; message=$(silent_log "$p")
  WINEPREFIX="$p" wineserver -k 2>/dev/null
  settle "$p"
  [ "$code" = 2 ] || fail "a reinstall over a file held open: exit code $code, not 2"
  case "$message" in *"cannot write the program's files"*"Nothing was installed."*) ;; *) fail "a reinstall over a file held open: message '$message'" ;; esac
  dated_log "a reinstall over a file held open" "$p"
  installation_state "$p" "$p.after"
  same_installation "a reinstall over a file held open" "$p.before" "$p.after"
  key_exists "$p" "$sig\\00031" && fail "a reinstall over a file held open left the record it wrote"
  [ -z "$(WINEPREFIX="$p" wine reg query "$sig\\00032" 2>/dev/null | tr -d '\r' | grep REG_)" ] ||
    fail "a reinstall over a file held open left the values it wrote into an empty record"
  [ "$status" = 0 ] && ok "a reinstall that fails on the way leaves the installation and the records as they were: $message"
  end_prefix "$p"
}

# A setup of the next version onto the program folder's drive as RULES make it (FULL in them standing for what
# the folder holds and half a megabyte more): it stops with exit code 2 and MESSAGE in the log, the entry never
# points at a missing uninstaller, and the earlier installation is as it was.
row_drive_stops_setup() {
  local name="$1" what="$2" rules="$3" message="$4"
  local p; p=$(prefix_of "$name" "$work/installed")
  installation_state "$p" "$p.before"
  rules="${rules//FULL/$(($(du -sB1 "$p/$installed_below" | cut -f1) + 512 * 1024))}"
  on_test_drive "$p" "$rules" || { status=1; return; }
  local code=0; win "$p" "$next_setup" /S || code=$?
  entry_whole "$what" "$p"
  [ "$code" = 2 ] || fail "$what: exit code $code, not 2"
  logged "$what" "$p" "$message"
  dated_log "$what" "$p"
  installation_state "$p" "$p.after"
  off_test_drive "$p"
  same_installation "$what" "$p.before" "$p.after"
  [ "$status" = 0 ] && ok "$what leaves the earlier installation as it was: $(silent_log "$p" | tail -1)"
  end_prefix "$p"
}

# A setup that fails late (after the entry), and cannot give the help file back: Windows does at its restart.
# Wine makes a restart of every session of a prefix that begins anew (and wineboot -r makes one), so one process
# keeps the session up until then.
row_restore_fails() {
  local p; p=$(prefix_of restore "$work/installed")
  # A value of the entry's of another type than the setup writes comes back with its own.
  WINEPREFIX="$p" wine reg add "$uninstall_key" /v DisplayIcon /t REG_EXPAND_SZ /d '%ProgramFiles%\Media Vantrell\MediaVantrell.exe' /f >/dev/null 2>&1
  settle "$p"
  installation_state "$p" "$p.before"
  on_test_drive "$p" '{"fail_write": ["Installed files.txt.new"], "fail_rename": [["setup/files/Vantrell.chm", "Vantrell.chm"]]}' ||
    { status=1; return; }
  hold_marks "$p" InstallerCheckSession
  local code=0; run_in "$p" "$next_setup" /S || code=$?
  [ "$code" = 3 ] || fail "a setup whose undoing fails: exit code $code, not 3"
  logged "a setup whose undoing fails" "$p" "$installed_win\\Vantrell.chm could not be put back: the earlier copy is $installed_win\\$kept_name\\files\\Vantrell.chm"
  logged "a setup whose undoing fails" "$p" "Windows puts them back when it restarts"
  silent_log "$p" | grep -q "Nothing was installed" && fail "a setup whose undoing fails says 'Nothing was installed'"
  dated_log "a setup whose undoing fails" "$p"
  entry_whole "a setup whose undoing fails" "$p"
  WINEPREFIX="$p" wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' > "$p.pending" 2>&1
  tr -d '\r' < "$p.pending" | grep PendingFileRenameOperations | grep -q -F "$kept_name\\files\\Vantrell.chm\\0!\\??\\$installed_win\\Vantrell.chm" ||
    { fail "a setup whose undoing fails left no move of the help file for Windows' restart:"; tr -d '\r' < "$p.pending" | grep Pending | sed 's/^/  /'; }
  off_test_drive "$p"
  # Another setup before the restart changes nothing.
  installation_state "$p" "$p.waiting"
  new_log "$p"
  code=0; run_in "$p" "$setup" /S || code=$?
  [ "$code" = 3 ] || fail "a setup before Windows' restart: exit code $code, not 3"
  logged "a setup before Windows' restart" "$p" "Windows has yet to finish undoing an earlier setup"
  installation_state "$p" "$p.after"
  same_installation "a setup before Windows' restart" "$p.waiting" "$p.after"
  kill $holder; wait $holder 2>/dev/null
  settle "$p"
  # The restart finishes it: the earlier installation exactly as it was, with the record of the run still there
  # for the next setup, which then clears it and installs.
  WINEPREFIX="$p" timeout 300 wineboot -r >/dev/null 2>&1
  settle "$p"
  installation_state "$p" "$p.after"
  diff "$p.before" "$p.after" > "$p.after.diff" || { fail "a setup whose undoing failed, after the restart:"; sed 's/^/  /' "$p.after.diff" | head -20; }
  cmp -s "$p.before.reg" "$p.after.reg" || fail "a setup whose undoing failed, after the restart: the records changed"
  grep -q 'DisplayIcon    REG_EXPAND_SZ' "$p.after" || fail "a setup whose undoing failed, after the restart: the entry's value lost its type"
  new_log "$p"
  code=0; win "$p" "$setup" /S || code=$?
  [ "$code" = 0 ] || fail "a setup after the restart: exit code $code, not 0"
  logged "a setup after the restart" "$p" "had stopped before it finished: what it changed is undone"
  expect_installed "a setup after the restart" "$p" "$installed_below" "$installed_win" "$build/package/program" "$version"
  [ "$status" = 0 ] && ok "a setup whose undoing fails says so (exit code 3, the file and its earlier copy in the log), Windows' restart finishes it, and the next setup goes on from there"
  end_prefix "$p"
}

# kill_setup_halfway PREFIX: a setup of the next version killed while it writes the help file (its program is
# written already); the program, started then, does not run among the files.
kill_setup_halfway() {
  local p="$1"
  on_test_drive "$p" '{"wait_write": ["Vantrell.chm", 4096]}' || return 1
  (WINEPREFIX="$p" exec wine "$next_setup" /S >>"$work/wine.log" 2>&1) &
  local pid=$!
  wait_for_file "$p.rules.waiting" || { fail "the setup never reached the help file"; kill -9 $pid; return 1; }
  WINEPREFIX="$p" wine "$probe" mark MediaVantrellSetupRunning || fail "the setup does not hold its mutex while it runs"
  (cd "$p/$installed_below" && WINEPREFIX="$p" exec wine MediaVantrell.exe >>"$work/wine.log" 2>&1) &
  local program=$! code=0
  WINEPREFIX="$p" wine "$probe" click "The setup is running=OK" > "$p.probe" 2>&1 ||
    { fail "the program started during a setup did not say so:"; sed 's/^/  /' "$p.probe"; kill -9 $program; }
  ended $program || code=$?
  [ "$code" = 0 ] || fail "the program started during a setup ended with $code"
  kill -9 $pid
  echo '{}' > "$p.rules"
  ended $pid
  settle "$p"
  off_test_drive "$p"
  entry_whole "a setup killed halfway" "$p"
  key_exists "$p" "$journal_key" || fail "a setup killed halfway left no record of its run"
}

# A setup killed halfway, then another setup: the first is undone first.
row_killed_then_setup() {
  local p; p=$(prefix_of killed "$work/installed")
  mkdir -p "$p/$installed_below/Recovered here"
  printf 'a file the user recovered into the program folder\n' > "$p/$installed_below/Recovered here/note.txt"
  installation_state "$p" "$p.before"
  kill_setup_halfway "$p" || { status=1; return; }
  # A setup that is refused its folder still undoes the cut-off run first.
  new_log "$p"
  local code=0; win "$p" "$setup" /S '/D=C:\' || code=$?
  [ "$code" = 2 ] || fail "a setup after one killed halfway, refused: exit code $code, not 2"
  logged "a setup after one killed halfway" "$p" "An earlier setup into $installed_win had stopped before it finished: what it changed is undone"
  dated_log "a setup after one killed halfway" "$p"
  installation_state "$p" "$p.after"
  same_installation "a setup after one killed halfway" "$p.before" "$p.after"
  new_log "$p"
  code=0; win "$p" "$next_setup" /S || code=$?
  [ "$code" = 0 ] || fail "the next version's setup after one killed halfway: exit code $code, not 0"
  mkdir -p "$p.user/Recovered here" && cp "$p/$installed_below/Recovered here/note.txt" "$p.user/Recovered here/"
  expect_installed "the next version's setup after one killed halfway" "$p" "$installed_below" "$installed_win" "$next_program" "$next_version" "$p.user"
  [ "$status" = 0 ] && ok "a setup killed halfway (its mutex held, the program refusing to start meanwhile) is undone by the next setup, whole, before it goes on"
  end_prefix "$p"
}

# A setup killed halfway, then the entry's uninstall: the run undone, then the installation removed.
row_killed_then_uninstall() {
  local p; p=$(prefix_of killed-uninstall "$work/installed")
  kill_setup_halfway "$p" || { status=1; return; }
  new_log "$p"
  local code=0; win "$p" "$probe" quiet-uninstall || code=$?
  [ "$code" = 0 ] || fail "an uninstall after a setup killed halfway: exit code $code, not 0"
  logged "an uninstall after a setup killed halfway" "$p" "had stopped before it finished: what it changed is undone"
  logged "an uninstall after a setup killed halfway" "$p" "Media Vantrell is removed from $installed_win."
  dated_log "an uninstall after a setup killed halfway" "$p"
  [ -e "$p/$installed_below" ] && fail "an uninstall after a setup killed halfway left: $(cd "$p/$installed_below" && find . | head -5)"
  [ -e "$p/$menu_below" ] && fail "an uninstall after a setup killed halfway left the Start-menu folder"
  key_exists "$p" "$uninstall_key" && fail "an uninstall after a setup killed halfway left the entry"
  key_exists "$p" "$journal_key" && fail "an uninstall after a setup killed halfway left the record of the run"
  key_exists "$p" "$sig\\00030" || fail "an uninstall after a setup killed halfway removed the records"
  [ "$status" = 0 ] && ok "a setup killed halfway is undone by the uninstaller, which then removes the installation whole"
  end_prefix "$p"
}

# A program started while the setup sets the earlier files aside (one of a version that does not know the
# setup's mutex): the setup looks again before it writes, and stops.
row_program_starts_meanwhile() {
  local p; p=$(prefix_of meanwhile "$work/installed")
  installation_state "$p" "$p.before"
  # (It waits while it copies the uninstaller aside, its program files moved aside already: a write, which
  # keeps no folder locked as a waiting rename would.)
  on_test_drive "$p" "{\"wait_write\": [\"$kept_name/files/Uninstall.exe.copy\", 4096]}" || { status=1; return; }
  (WINEPREFIX="$p" exec wine "$next_setup" /S >>"$work/wine.log" 2>&1) &
  local pid=$!
  wait_for_file "$p.rules.waiting" || fail "the setup never set the uninstaller aside"
  hold_marks "$p" MediaVantrellRunning
  echo '{}' > "$p.rules"
  local code=0; ended $pid || code=$?
  kill $holder; wait $holder 2>/dev/null
  settle "$p"
  [ "$code" = 2 ] || fail "a setup while a program started meanwhile: exit code $code, not 2"
  logged "a setup while a program started meanwhile" "$p" "cannot go on while Media Vantrell is running"
  installation_state "$p" "$p.after"
  off_test_drive "$p"
  same_installation "a setup while a program started meanwhile" "$p.before" "$p.after"
  [ "$status" = 0 ] && ok "a program started while the earlier files are set aside stops the setup, and everything comes back"
  end_prefix "$p"
}

# An upgrade that drops a file, and its uninstall.
row_upgrade_drops_file() {
  local p; p=$(prefix_of upgrade "$work/installed")
  local installed="$p/$installed_below"
  mkdir -p "$installed/Recovered here"
  printf 'a file the user recovered into the program folder\n' > "$installed/Recovered here/note.txt"
  printf '[StringsTable]\n' > "$installed/Languages/Mine.lng"
  mkdir -p "$p.user/Recovered here" "$p.user/Languages"
  cp "$installed/Recovered here/note.txt" "$p.user/Recovered here/"
  cp "$installed/Languages/Mine.lng" "$p.user/Languages/"
  local code=0; win "$p" "$next_setup" /S || code=$?
  [ "$code" = 0 ] || fail "the upgrade: exit code $code, not 0"
  logged "the upgrade" "$p" "Media Vantrell $next_version is installed in $installed_win."
  dated_log "the upgrade" "$p"
  [ -e "$installed/Languages/Russian.lng" ] && fail "the upgrade left the language file the next version dropped"
  expect_installed "the upgrade" "$p" "$installed_below" "$installed_win" "$next_program" "$next_version" "$p.user"
  new_log "$p"
  code=0; win "$p" "$probe" quiet-uninstall || code=$?
  [ "$code" = 0 ] || fail "the uninstall after the upgrade: exit code $code, not 0"
  (cd "$installed" && find . -type f | sort) > "$p.left"
  printf './Languages/Mine.lng\n./Recovered here/note.txt\n' | cmp -s - "$p.left" ||
    { fail "the uninstall after the upgrade left other than the user's files:"; sed 's/^/  /' "$p.left"; }
  [ -e "$p/$menu_below" ] && fail "the uninstall after the upgrade left the Start-menu folder"
  key_exists "$p" "$uninstall_key" && fail "the uninstall after the upgrade left the entry"
  [ "$status" = 0 ] && ok "an upgrade removes the file its version dropped and keeps the user's; the uninstall then removes exactly what it installed"
  end_prefix "$p"
}

# An install into another folder, chosen in a window: the earlier installation is removed after it.
row_window_another_folder() {
  local p; p=$(prefix_of window "$work/installed")
  mkdir -p "$p/$installed_below/Recovered here"
  printf 'a file the user recovered into the program folder\n' > "$p/$installed_below/Recovered here/note.txt"
  (WINEPREFIX="$p" exec wine "$setup" '/D=C:\Elsewhere' >>"$work/wine.log" 2>&1) &
  local pid=$! code=0
  WINEPREFIX="$p" wine "$probe" click "Welcome to=Next >" "Choose Install Location=Install" \
    "Media Vantrell is installed in $installed_win. Setup installs it in C:\\Elsewhere=Yes" \
    "Completing=Run Media Vantrell" "Completing=Finish" > "$p.probe" 2>&1 ||
    { fail "an install into another folder in a window:"; sed 's/^/  /' "$p.probe"; kill -9 $pid; }
  ended $pid || code=$?
  settle "$p"
  [ "$code" = 0 ] || fail "an install into another folder in a window: exit code $code, not 0"
  logged "an install into another folder in a window" "$p" "The earlier installation in $installed_win is removed."
  dated_log "an install into another folder in a window" "$p"
  expect_installed "an install into another folder in a window" "$p" "drive_c/Elsewhere" 'C:\Elsewhere' "$build/package/program" "$version"
  (cd "$p/$installed_below" && find . -type f) > "$p.left"
  [ "$(cat "$p.left")" = "./Recovered here/note.txt" ] || { fail "the earlier folder kept other than the user's file:"; sed 's/^/  /' "$p.left"; }
  [ "$status" = 0 ] && ok "an install into another folder chosen in a window removes the earlier installation after it, keeping the user's file"
  end_prefix "$p"
}

# An uninstall with a file held open: nothing is claimed that was not done.
row_uninstall_file_held() {
  local p; p=$(prefix_of uninstall-held "$work/installed")
  local installed="$p/$installed_below"
  mkdir -p "$installed/Recovered here"
  printf 'a file the user recovered into the program folder\n' > "$installed/Recovered here/note.txt"
  installation_state "$p" "$p.before"
  hold_help_file "$p"
  local code=0; run_in "$p" "$probe" quiet-uninstall || code=$?
  [ "$code" = 3 ] || fail "an uninstall with a file held open: exit code $code, not 3"
  logged "an uninstall with a file held open" "$p" "$held could not be removed"
  logged "an uninstall with a file held open" "$p" "Media Vantrell could not be removed whole"
  dated_log "an uninstall with a file held open" "$p"
  installation_state "$p" "$p.after"
  diff <(sed -n '/^-- entry/,$p' "$p.before") <(sed -n '/^-- entry/,$p' "$p.after") > /dev/null ||
    fail "an uninstall with a file held open changed the entry"
  diff <(sed -n '/^-- Start menu/,/^-- entry/p' "$p.before") <(sed -n '/^-- Start menu/,/^-- entry/p' "$p.after") > /dev/null ||
    fail "an uninstall with a file held open changed the shortcuts"
  entry_whole "an uninstall with a file held open" "$p"
  [ "$(iconv -f UTF-16LE -t UTF-8 "$installed/$list_name" | tr -d '\r' | grep '^F ')" = "F Vantrell.chm" ] ||
    fail "an uninstall with a file held open: the list does not name just the file left"
  [ -f "$installed/Recovered here/note.txt" ] || fail "an uninstall with a file held open removed the user's file"
  WINEPREFIX="$p" wineserver -k 2>/dev/null
  settle "$p"
  new_log "$p"
  code=0; win "$p" "$probe" quiet-uninstall || code=$?
  [ "$code" = 0 ] || fail "the uninstall once the file is closed: exit code $code, not 0"
  [ "$(cd "$installed" && find . -type f)" = "./Recovered here/note.txt" ] || fail "the uninstall once the file is closed left: $(cd "$installed" && find . -type f)"
  [ -e "$p/$menu_below" ] && fail "the uninstall once the file is closed left the Start-menu folder"
  key_exists "$p" "$uninstall_key" && fail "the uninstall once the file is closed left the entry"
  [ "$status" = 0 ] && ok "an uninstall with a file held open says so (exit code 3) and keeps the entry, the uninstaller and the list of what is left; run again, it finishes"
  end_prefix "$p"
}

# Another setup running: neither a setup nor the uninstaller goes on.
row_another_setup_runs() {
  local p; p=$(prefix_of another-setup "$work/installed")
  installation_state "$p" "$p.before"
  hold_marks "$p" MediaVantrellSetupRunning
  local code=0; run_in "$p" "$next_setup" /S || code=$?
  [ "$code" = 2 ] || fail "a setup while another runs: exit code $code, not 2"
  logged "a setup while another runs" "$p" "Another setup or uninstaller of Media Vantrell is running"
  new_log "$p"
  code=0; run_in "$p" "$probe" quiet-uninstall || code=$?
  [ "$code" = 2 ] || fail "an uninstall while a setup runs: exit code $code, not 2"
  logged "an uninstall while a setup runs" "$p" "Another setup or uninstaller of Media Vantrell is running"
  kill $holder; wait $holder 2>/dev/null
  settle "$p"
  installation_state "$p" "$p.after"
  same_installation "a setup and an uninstall while another setup runs" "$p.before" "$p.after"
  [ "$status" = 0 ] && ok "while another setup runs, a setup and the uninstaller change nothing"
  end_prefix "$p"
}

row reinstall row_reinstall
row program-running row_program_running
row file-held-open row_file_held_open
# Too small: refused before anything changes. Filling up in the middle of a file (another program writes to it
# meanwhile, so it said it had room): NSIS's own "Error writing" ends the run.
row small-drive row_drive_stops_setup small "a setup onto a drive too small" '{"capacity": FULL}' \
  "MB of free space on the drive of $installed_win"
row drive-fills row_drive_stops_setup fills "a setup onto a drive that fills up in the middle of a file" \
  '{"free": 1000000000, "write_budget": 1000000}' "a write failed on the way (is the drive full?). Nothing was installed."
row restore-fails row_restore_fails
row killed-then-setup row_killed_then_setup
row killed-then-uninstall row_killed_then_uninstall
row program-starts-meanwhile row_program_starts_meanwhile
row upgrade-drops-file row_upgrade_drops_file
row window-another-folder row_window_another_folder
row uninstall-file-held row_uninstall_file_held
row another-setup-runs row_another_setup_runs
finish_rows

exit $status
