#!/usr/bin/env python3
"""Lays out what the setup program and the portable archive ship, and writes the setup script's two lists.

  installer/stage.py BUILD STAGE STRIP SIGNATURES_REG

STAGE/program gets the program folder as it is installed: MediaVantrell.exe (stripped of its debug
information with STRIP), Vantrell.chm, Languages/*.lng and media/*. STAGE/files.nsh lists those files for
the setup program: as File commands for the install, and as one macro call a file (and a folder), with which
a setup writes its list of installed files (the uninstaller removes exactly those, and nothing that came
later: recovered files, drive images) and keeps an earlier installation aside. It also defines PAYLOAD_KB,
the space the files take on a drive (each rounded up to whole 4 KiB clusters), which the setup checks
before it changes anything and gives as the installed-programs entry's size.
STAGE/signatures.nsh holds one SignatureRecord block per record of SIGNATURES_REG (the shipped default set),
written only where the user has no record of that id yet (installer/MediaVantrell.nsi says how). The
program's icon goes beside them for the setup program's own windows.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reg_records  # noqa: E402

PROGRAM = "MediaVantrell.exe"
FOLDERS = ("Languages", "media")
ICON = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "resources", "MediaVantrell.ico")
# The cluster size most drives have; a file takes whole clusters.
CLUSTER = 4096
# Most records hold few values; a longer text than this is not one of ours.
MAX_TEXT = 4096


def nsis_text(text):
    """A quoted NSIS string that stands for exactly this text ($ and quotes escaped, no variables)."""
    if len(text) > MAX_TEXT or any(c in text for c in "\r\n"):
        raise ValueError("a signature value cannot be shipped as it is: %r" % text[:60])
    return '"' + text.replace("$", "$$").replace('"', '$\\"') + '"'


def stage_program(build, program_dir, strip):
    if os.path.isdir(program_dir):
        shutil.rmtree(program_dir)
    os.makedirs(program_dir)
    subprocess.check_call([strip, "-o", os.path.join(program_dir, PROGRAM), os.path.join(build, PROGRAM)])
    shutil.copy2(os.path.join(build, "Vantrell.chm"), program_dir)
    files = [PROGRAM, "Vantrell.chm"]
    for folder in FOLDERS:
        source = os.path.join(build, folder)
        names = sorted(n for n in os.listdir(source) if os.path.isfile(os.path.join(source, n)))
        if not names:
            raise SystemExit("stage.py: %s holds no files" % source)
        os.makedirs(os.path.join(program_dir, folder))
        for name in names:
            shutil.copy2(os.path.join(source, name), os.path.join(program_dir, folder))
            files.append(folder + "\\" + name)
    return files


def payload_kb(program_dir, files):
    clusters = sum(-(-os.path.getsize(os.path.join(program_dir, f.replace("\\", "/"))) // CLUSTER) for f in files)
    return clusters * CLUSTER // 1024


def write_file_lists(path, program_dir, files):
    lines = ["; Written by installer/stage.py: the program folder's files, to install and to list.",
             "!define PAYLOAD_KB %d" % payload_kb(program_dir, files),
             "!macro InstallProgramFiles"]
    for folder in ("",) + FOLDERS:
        lines.append('  SetOutPath "$INSTDIR%s"' % ("\\" + folder if folder else ""))
        for f in files:
            if os.path.dirname(f.replace("\\", "/")) == folder:
                lines.append('  File "%s"' % os.path.join(program_dir, f.replace("\\", "/")))
    lines += ["!macroend", "", "!macro ForEachProgramFolder MACRO"]
    lines += ['  !insertmacro ${MACRO} "%s"' % folder for folder in FOLDERS]
    lines += ["!macroend", "", "!macro ForEachProgramFile MACRO"]
    lines += ['  !insertmacro ${MACRO} "%s"' % f for f in files]
    lines += ["!macroend", ""]
    with open(path, "w", encoding="utf-8-sig", newline="\n") as out:
        out.write("\n".join(lines))


def write_signatures(path, reg_path):
    records = reg_records.read_records(reg_path)
    if not records:
        raise SystemExit("stage.py: %s holds no signature records" % reg_path)
    lines = ["; Written by installer/stage.py from the shipped signature set: one block per record."]
    for name, values in records:
        lines.append("!insertmacro SignatureRecordBegin %s" % name)
        for value_name, (kind, value) in values:
            if kind == "dword":
                lines.append('  WriteRegDWORD HKCU "${SIGNATURES_KEY}\\%s" %s 0x%08X' % (name, nsis_text(value_name), value))
            else:
                lines.append('  WriteRegStr HKCU "${SIGNATURES_KEY}\\%s" %s %s' % (name, nsis_text(value_name),
                                                                            nsis_text(value)))
        lines.append("!insertmacro SignatureRecordEnd")
    lines.append("!define SIGNATURE_RECORD_COUNT %d" % len(records))
    with open(path, "w", encoding="utf-8-sig", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    build, stage, strip, reg_path = sys.argv[1:5]
    program_dir = os.path.join(stage, "program")
    files = stage_program(build, program_dir, strip)
    write_file_lists(os.path.join(stage, "files.nsh"), program_dir, files)
    write_signatures(os.path.join(stage, "signatures.nsh"), reg_path)
    shutil.copy2(ICON, stage)


if __name__ == "__main__":
    main()
