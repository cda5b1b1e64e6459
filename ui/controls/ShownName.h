// Names read from a broken or crafted disk, made fit to be drawn: what a window shows of a name never reorders the
// text around it or hides part of it.
#pragma once
#include <stddef.h>
#include <string>

// The name with every control character (C0, DEL, C1), every bidirectional embedding, override, isolate and mark,
// and every unpaired surrogate replaced by U+FFFD; at most maxChars characters (a pair counts two), never cutting
// a pair. Null gives an empty text.
std::wstring ShownName(const wchar_t* name, size_t maxChars = 1024);
// The same into a buffer of capacity characters, always terminated (nothing when capacity is 0).
void CopyShownName(const wchar_t* name, wchar_t* out, size_t capacity);
