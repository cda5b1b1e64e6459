#!/bin/bash
# Checks that the shipped language files are what tools/make_lng.py makes from the string table,
# the menus and the Russian source, so that no translation or template drifts from the program.
set -eu
src="$2"
python3 "$src/tools/make_lng.py" --check
echo "language files up to date"
