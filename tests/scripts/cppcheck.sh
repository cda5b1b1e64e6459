#!/bin/bash
# cppcheck over the program's sources finds no fault (warnings and portability; style is left out).
# Every suppression is inline (cppcheck-suppress) beside the line it is for, with its reason.
set -eu
src="$2"
cd "$src"
cppcheck --enable=warning,portability --std=c++17 --language=c++ --platform=win32W -j8 \
    --inline-suppr --quiet --error-exitcode=1 \
    -I . -D_WIN32 -DWIN32 -DUNICODE -D_UNICODE \
    --template='{file}:{line}: {severity}: {id}: {message}' \
    engine app ui winlib
echo "cppcheck clean"
