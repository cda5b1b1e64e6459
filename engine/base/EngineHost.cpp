// The host in force and the document-opening seam.
#include "engine/base/EngineHost.h"

#include <shellapi.h>

CEngineHost* g_pEngineHost = nullptr;

HINSTANCE(WINAPI* g_pfnShellExecuteW)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) = ::ShellExecuteW;
