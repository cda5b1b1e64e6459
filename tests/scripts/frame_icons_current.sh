#!/bin/bash
# The explorer frame's toolbar and menu icons (resources/icons/247.ico ... 255.ico) are what
# tools/make_frame_icons.py draws: an edit of one without the other fails here. Usage: frame_icons_current.sh BUILD SRC
set -euo pipefail
src=$(cd "$2" && pwd)
python3 "$src/tools/make_frame_icons.py" --check
echo "ok  : the frame's icons are current"
