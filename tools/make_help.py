#!/usr/bin/env python3
"""Compiles the help file Vantrell.chm from the pages in help/ with chmcmd (Debian package fp-utils).

The sources are copied into a work folder first. A page may show a picture that is not there yet (the
wizard's screenshots, which help/refresh-screenshots.sh copies in from the window tests): the copy leaves
such a picture out, with the paragraph that holds only it, so the help never shows a broken image.

  tools/make_help.py HELP_SOURCE_DIR WORK_DIR OUTPUT.chm
"""
import os
import re
import shutil
import subprocess
import sys

PROJECT = "Vantrell.hhp"
# A paragraph that holds nothing but one picture, as the pages write them.
SHOT = re.compile(r'<p class="shot"><img src="([^"]+)"[^>]*></p>\n?')


def drop_missing_pictures(page_path):
    folder = os.path.dirname(page_path)
    with open(page_path, encoding="utf-8") as f:
        text = f.read()

    def keep(match):
        return match.group(0) if os.path.exists(os.path.join(folder, match.group(1))) else ""

    changed = SHOT.sub(keep, text)
    if changed != text:
        with open(page_path, "w", encoding="utf-8") as f:
            f.write(changed)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    source, work, output = (os.path.abspath(a) for a in sys.argv[1:])
    compiler = shutil.which("chmcmd")
    if not compiler:
        print("make_help.py: chmcmd is missing (install the Debian package fp-utils)")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(source, work, ignore=shutil.ignore_patterns("*.sh", "README*"))
    for folder, _, names in os.walk(work):
        for name in names:
            if name.endswith(".html"):
                drop_missing_pictures(os.path.join(folder, name))
    result = subprocess.run([compiler, PROJECT], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            universal_newlines=True)
    compiled = os.path.join(work, "Vantrell.chm")
    if result.returncode != 0 or not os.path.exists(compiled) or "Warning" in result.stdout:
        print(result.stdout)
        print("make_help.py: chmcmd did not compile %s cleanly" % PROJECT)
        return 1
    shutil.copyfile(compiled, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
