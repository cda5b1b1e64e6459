// A process token that answers chosen rights (its elevation type, whether it is elevated, its Administrators group,
// or that it cannot be read), the rest of it as it is, while the object lives.
#pragma once
#include <windows.h>

#include <stddef.h>
#include <string.h>

#include "engine/base/Utilities.h"

// What the faked token says.
struct CFakeToken
{
    TOKEN_ELEVATION_TYPE Type;  // TokenElevationType
    BOOL Elevated;              // TokenElevation's TokenIsElevated
    DWORD AdminsAttributes;     // the Administrators group's attributes in TokenGroups; 0: not in the token
    DWORD ReadError;            // not 0: every read of these three fails with this error

    // The elevated half of a split pair (UAC's administrator).
    static CFakeToken SplitElevated() { return {TokenElevationTypeFull, TRUE, SE_GROUP_ENABLED, 0}; }
    // Its limited half: Administrators kept for deny checks only.
    static CFakeToken SplitLimited()
    {
        return {TokenElevationTypeLimited, FALSE, SE_GROUP_USE_FOR_DENY_ONLY, 0};
    }
    // A standard user without a split token.
    static CFakeToken StandardUser() { return {TokenElevationTypeDefault, FALSE, 0, 0}; }
    // A token that is not split but elevated (the built-in Administrator, SYSTEM).
    static CFakeToken DefaultElevated() { return {TokenElevationTypeDefault, TRUE, SE_GROUP_ENABLED, 0}; }
    // UAC switched off: not split, not said to be elevated, the Administrators group enabled.
    static CFakeToken UacOff()
    {
        return {TokenElevationTypeDefault, FALSE, SE_GROUP_ENABLED | SE_GROUP_ENABLED_BY_DEFAULT, 0};
    }
    static CFakeToken Unreadable() { return {TokenElevationTypeDefault, FALSE, 0, ERROR_ACCESS_DENIED}; }
};

class CFakeElevation
{
public:
    // By elevation type alone: Full is the split pair's elevated half, Limited its limited half, Default a standard
    // user.
    explicit CFakeElevation(TOKEN_ELEVATION_TYPE type) : m_saved(g_pfnGetTokenInformation)
    {
        Set(type);
        g_pfnGetTokenInformation = Answer;
    }
    explicit CFakeElevation(const CFakeToken& token) : m_saved(g_pfnGetTokenInformation)
    {
        Set(token);
        g_pfnGetTokenInformation = Answer;
    }
    ~CFakeElevation() { g_pfnGetTokenInformation = m_saved; }
    void Set(TOKEN_ELEVATION_TYPE type)
    {
        Set(type == TokenElevationTypeFull      ? CFakeToken::SplitElevated()
            : type == TokenElevationTypeLimited ? CFakeToken::SplitLimited()
                                                : CFakeToken::StandardUser());
    }
    void Set(const CFakeToken& token) { Token() = token; }

private:
    CFakeElevation(const CFakeElevation&);
    CFakeElevation& operator=(const CFakeElevation&);

    static CFakeToken& Token()
    {
        static CFakeToken token = CFakeToken::StandardUser();
        return token;
    }
    // Copies what the answer holds, or says how much room it needs.
    static BOOL Give(const void* answer, DWORD bytes, LPVOID out, DWORD size, PDWORD needed)
    {
        if (needed)
            *needed = bytes;
        if (!out || size < bytes)
        {
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        memcpy(out, answer, bytes);
        return TRUE;
    }
    static BOOL WINAPI Answer(HANDLE token, TOKEN_INFORMATION_CLASS what, LPVOID out, DWORD size, PDWORD needed)
    {
        if (what != TokenElevationType && what != TokenElevation && what != TokenGroups)
            return ::GetTokenInformation(token, what, out, size, needed);
        const CFakeToken& fake = Token();
        if (fake.ReadError)
        {
            ::SetLastError(fake.ReadError);
            return FALSE;
        }
        if (what == TokenElevationType)
            return Give(&fake.Type, sizeof(fake.Type), out, size, needed);
        if (what == TokenElevation)
        {
            TOKEN_ELEVATION elevation = {(DWORD)fake.Elevated};
            return Give(&elevation, sizeof(elevation), out, size, needed);
        }
        // The groups: Users, and Administrators when the token holds it, each SID after the array.
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID sids[2] = {nullptr, nullptr};
        ::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                   &sids[0]);
        if (fake.AdminsAttributes)
            ::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                       &sids[1]);
        DWORD count = fake.AdminsAttributes ? 2 : 1;
        DWORD head = (DWORD)(offsetof(TOKEN_GROUPS, Groups) + count * sizeof(SID_AND_ATTRIBUTES));
        DWORD bytes = head;
        for (DWORD i = 0; i < count; i++)
            bytes += ::GetLengthSid(sids[i]);
        BOOL ok = FALSE;
        if (needed)
            *needed = bytes;
        if (!out || size < bytes)
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        else
        {
            TOKEN_GROUPS* groups = (TOKEN_GROUPS*)out;
            groups->GroupCount = count;
            BYTE* tail = (BYTE*)out + head;
            for (DWORD i = 0; i < count; i++)
            {
                DWORD length = ::GetLengthSid(sids[i]);
                ::CopySid(length, tail, sids[i]);
                groups->Groups[i].Sid = tail;
                groups->Groups[i].Attributes = i == 0 ? SE_GROUP_ENABLED : fake.AdminsAttributes;
                tail += length;
            }
            ok = TRUE;
        }
        for (PSID sid : sids)
            if (sid)
                ::FreeSid(sid);
        return ok;
    }

    BOOL(WINAPI* m_saved)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
};
