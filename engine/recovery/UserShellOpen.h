// Opening a temporary copy with the signed-in user's own rights, never with the administrator rights the program
// runs with, and the mark that makes viewers treat the copy as a file from elsewhere.
#pragma once

#include <windows.h>

// The program's token as GetTokenInformation(TokenElevationType) tells it (read through the token seam of
// Utilities.h). TokenElevationTypeFull is the elevated half of a split pair: whatever the program starts itself
// runs as administrator. TokenElevationTypeDefault when the token cannot be read (a system without split tokens).
TOKEN_ELEVATION_TYPE ProgramElevationType();

// Asks the desktop shell's own process, which runs with the signed-in user's normal token, to open path with
// its associated program ("open" verb, normal window). S_OK when the shell took the request; otherwise the
// step that failed gave its code (S_FALSE when the shell turned the request down) and nothing was started.
HRESULT OpenThroughDesktopShell(const wchar_t* path);
// Seam of that road (tests record the call instead); OpenThroughDesktopShell by default.
extern HRESULT (*g_pfnOpenThroughDesktopShell)(const wchar_t* path);

// The alternate stream that tells viewers where a file came from, and what it holds for the Internet zone.
#define ZONE_IDENTIFIER_STREAM L":Zone.Identifier"
#define ZONE_IDENTIFIER_INTERNET "[ZoneTransfer]\r\nZoneId=3\r\n"

// Writes the Internet zone's mark on the file at path (a full path), keeping the file's times. 0 when written,
// else the system error (a file system without alternate streams refuses it).
DWORD WriteInternetZoneMark(const wchar_t* path);
