// A process token that answers a chosen elevation type, the rest of it as it is, while the object lives.
#pragma once
#include <windows.h>

#include "engine/base/Utilities.h"

class CFakeElevation
{
public:
    explicit CFakeElevation(TOKEN_ELEVATION_TYPE type) : m_saved(g_pfnGetTokenInformation)
    {
        Type() = type;
        g_pfnGetTokenInformation = Answer;
    }
    ~CFakeElevation() { g_pfnGetTokenInformation = m_saved; }
    void Set(TOKEN_ELEVATION_TYPE type) { Type() = type; }

private:
    CFakeElevation(const CFakeElevation&);
    CFakeElevation& operator=(const CFakeElevation&);

    static TOKEN_ELEVATION_TYPE& Type()
    {
        static TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
        return type;
    }
    static BOOL WINAPI Answer(HANDLE token, TOKEN_INFORMATION_CLASS what, LPVOID out, DWORD size, PDWORD needed)
    {
        if (what != TokenElevationType)
            return ::GetTokenInformation(token, what, out, size, needed);
        if (needed)
            *needed = sizeof(TOKEN_ELEVATION_TYPE);
        if (!out || size < sizeof(TOKEN_ELEVATION_TYPE))
        {
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        *(TOKEN_ELEVATION_TYPE*)out = Type();
        return TRUE;
    }

    BOOL(WINAPI* m_saved)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
};
