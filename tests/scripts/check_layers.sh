#!/bin/bash
# The engine's folders form layers (no include cycle between them, no window header in the engine),
# and the checker that says so fails on a tree that breaks either rule.
set -eu
src="$2"
checker="$src/tools/check_layers.py"

python3 "$checker" "$src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/engine/low" "$work/tree/engine/high" "$work/tree/winlib"
    echo '#pragma once' > "$work/tree/engine/low/Low.h"
    echo '#include "engine/low/Low.h"' > "$work/tree/engine/high/High.h"
    echo '#pragma once' > "$work/tree/winlib/CWindow.h"
}
expect_fault() {
    local what="$1" pattern="$2"
    if out=$(python3 "$checker" "$work/tree"); then
        echo "the checker passed a tree with $what"
        exit 1
    fi
    grep -q "$pattern" <<<"$out" || { echo "no '$pattern' in: $out"; exit 1; }
}

make_tree
python3 "$checker" "$work/tree" >/dev/null || { echo "the checker failed a sound tree"; exit 1; }

make_tree
echo '#include "engine/high/High.h"' > "$work/tree/engine/low/Low.cpp"
expect_fault "a cycle" "include cycle between folders: high -> low -> high"

make_tree
echo '#include "winlib/CWindow.h"' > "$work/tree/engine/low/Low.cpp"
expect_fault "a window header" "engine/low/Low.cpp includes the window header winlib/CWindow.h"
echo "layer checks fine"
