#!/bin/bash
# The icons under resources/icons are what tools/make_icons.py draws: an edit of one without the other fails
# here. Usage: icons_current.sh BUILD SRC
set -euo pipefail
src=$(cd "$2" && pwd)
python3 "$src/tools/make_icons.py" --check
echo "ok  : resources/icons are current"
