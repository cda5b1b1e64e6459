// The mark that makes viewers treat a temporary copy as a file from elsewhere; the copy itself is opened through
// the user's-rights road of engine/base/UserRightsOpen.h.
#pragma once

#include <windows.h>

#include "engine/base/UserRightsOpen.h"

// The alternate stream that tells viewers where a file came from, and what it holds for the Internet zone.
#define ZONE_IDENTIFIER_STREAM L":Zone.Identifier"
#define ZONE_IDENTIFIER_INTERNET "[ZoneTransfer]\r\nZoneId=3\r\n"

// Writes the Internet zone's mark on the open file (its handle; path is its full path), keeping the file's times.
// The mark is opened as a stream of that very handle; where the system cannot do that, it is written by the path,
// and only while the path still leads to that very file: a folder on the way that became a link since receives
// nothing. 0 when written, else the system error (a file system without alternate streams refuses it).
DWORD WriteInternetZoneMark(HANDLE file, const wchar_t* path);
// Seam of the mark's write (tests play a file system that keeps no streams); WriteInternetZoneMark by default.
extern DWORD (*g_pfnWriteInternetZoneMark)(HANDLE file, const wchar_t* path);
