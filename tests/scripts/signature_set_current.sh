#!/bin/bash
# The shipped signature set (resources/Signatures.reg) is what tools/make_signatures.py writes from
# its table: an edit of one without the other fails here. Usage: signature_set_current.sh BUILD SRC
set -euo pipefail
src=$(cd "$2" && pwd)
made=$(mktemp); trap 'rm -f "$made"' EXIT
python3 "$src/tools/make_signatures.py" "$made"
if ! cmp -s "$made" "$src/resources/Signatures.reg"; then
  echo "FAIL resources/Signatures.reg is not what tools/make_signatures.py writes: run it and commit the result"
  exit 1
fi
echo "ok  : resources/Signatures.reg is current"
