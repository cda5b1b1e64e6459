#!/bin/bash
# Checks the help file the build placed beside the program: it holds the quick-start topic the recovery
# guide opens ("::/files/basics.quickstart.html") in its directory and its table of contents, a full-text
# search index for the search page, and every page and picture its pages name.
set -u
build="$1"
chm="$build/Vantrell.chm"
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$chm" ] || fail "no Vantrell.chm beside the program in $build"
command -v chmls >/dev/null || fail "chmls is missing (Debian package fp-utils)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

chmls -n list "$chm" > "$work/list" 2>/dev/null || fail "chmls cannot read $chm"
grep -qx '/files/basics.quickstart.html' "$work/list" || fail "the quick-start topic is not in the help file"
grep -qx '/\$FIftiMain' "$work/list" || fail "no full-text search index: the search page would be empty"
grep -qx '/#TOPICS' "$work/list" || fail "no topic table"

chmls extracttoc "$chm" "$work/toc.hhc" >/dev/null 2>&1 || fail "no table of contents"
grep -q 'value="files/basics.quickstart.html"' "$work/toc.hhc" || fail "the quick-start topic is not in the contents"

chmls extract "$chm" /files/basics.quickstart.html "$work/quickstart.html" >/dev/null 2>&1 || fail "cannot extract the quick-start page"
for step in "Step 1: Select drive" "Step 2: Select path to recovery and search file types" \
            "Step 3: Analysing drive" "Step 4: View and recover"; do
  grep -q "$step" "$work/quickstart.html" || fail "the quick-start page lacks '$step'"
done
# The quick-start page shows the wizard's four steps in pictures (the README's, docs/screens).
for step in 1 2 3 4; do
  grep -qx "/files/images/wizard-step$step.png" "$work/list" || fail "the quick-start page's picture of step $step is missing"
done
# Every link and picture of every page is inside the file.
for page in $(grep '^/files/.*\.html$' "$work/list"); do
  chmls extract "$chm" "$page" "$work/page.html" >/dev/null 2>&1 || fail "cannot extract $page"
  for ref in $(grep -o '\(src\|href\)="[^"#:]*"' "$work/page.html" | sed 's/^[a-z]*="//; s/"$//'); do
    grep -qx "/files/$ref" "$work/list" || fail "$page names $ref, which the help file does not hold"
  done
done
echo "help file: $(wc -l < "$work/list") entries, quick-start topic and search index present"
