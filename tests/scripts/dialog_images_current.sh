#!/bin/bash
# The recover dialog's picture in resources/images is what tools/make_dialog_images.py draws: an
# edit of one without the other fails here. Usage: dialog_images_current.sh BUILD SRC
set -euo pipefail
src=$(cd "$2" && pwd)
python3 "$src/tools/make_dialog_images.py" --check
echo "ok  : resources/images is current"
