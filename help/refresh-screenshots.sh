#!/bin/bash
# Copies the wizard's screenshots from a build's window tests into the help's pictures:
#   help/refresh-screenshots.sh [BUILD]
# A window test that feeds the help saves its shot with the suffix of the picture's name, for example
#   SaveScreenshot(sheet, "help-wizard-step1");     ->  build/screens/<Suite>_<Test>_help-wizard-step1.png
# which becomes help/files/images/wizard-step1.png. Pages show only the pictures that are there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build="${1:-$here/../build}"
mkdir -p "$here/files/images"
copied=0
for shot in "$build"/screens/*_help-*.png; do
  [ -f "$shot" ] || continue
  name="${shot##*_help-}"
  cp "$shot" "$here/files/images/$name"
  echo "help/files/images/$name <- $(basename "$shot")"
  copied=$((copied + 1))
done
echo "$copied picture(s) refreshed"
