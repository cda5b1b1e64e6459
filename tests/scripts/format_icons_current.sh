#!/bin/bash
# Checks that the committed file-format icons are what tools/make_format_icons.py draws.
set -eu
src="$2"
python3 "$src/tools/make_format_icons.py" --check
echo "format icons up to date"
