#!/usr/bin/env python3
"""Compiles the help file Vantrell.chm from the pages in help/ with chmcmd (Debian package fp-utils).

The sources are copied into a work folder first, with the wizard's pictures of the README (docs/screens,
made by scripts/update_screenshots.sh) as the quick-start page's images, so the help and the README show
the same windows. A page may still name a picture that is not there: the copy leaves it out, with the
paragraph that holds only it, so the help never shows a broken image.

  tools/make_help.py HELP_SOURCE_DIR WORK_DIR OUTPUT.chm [PICTURES_DIR]
"""
import os
import re
import shutil
import subprocess
import sys

PROJECT = "Vantrell.hhp"
# A paragraph that holds nothing but one picture, as the pages write them.
SHOT = re.compile(r'<p class="shot"><img src="([^"]+)"[^>]*></p>\n?')
# The help's picture of each wizard step, from the README's pictures.
PICTURES = [("drive_page.png", "wizard-step1.png"), ("scan_options.png", "wizard-step2.png"),
            ("analysis_running.png", "wizard-step3.png"), ("found_files.png", "wizard-step4.png")]


def add_pictures(pictures, work):
    """Copies the wizard's pictures in and lists them in the project, which compiles only what it lists."""
    images = os.path.join(work, "files", "images")
    added = []
    for source_name, help_name in PICTURES:
        source = os.path.join(pictures, source_name)
        if os.path.isfile(source):
            os.makedirs(images, exist_ok=True)
            shutil.copyfile(source, os.path.join(images, help_name))
            added.append("files/images/" + help_name)
    if not added:
        return
    project = os.path.join(work, PROJECT)
    with open(project, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("[FILES]\n", "[FILES]\n" + "".join(name + "\n" for name in added), 1)
    with open(project, "w", encoding="utf-8") as f:
        f.write(text)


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
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    source, work, output = (os.path.abspath(a) for a in sys.argv[1:4])
    pictures = os.path.abspath(sys.argv[4]) if len(sys.argv) == 5 else None
    compiler = shutil.which("chmcmd")
    if not compiler:
        print("make_help.py: chmcmd is missing (install the Debian package fp-utils)")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(source, work, ignore=shutil.ignore_patterns("*.sh", "README*"))
    if pictures:
        add_pictures(pictures, work)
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
