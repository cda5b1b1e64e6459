// A throw-away program folder with a "Languages" folder of language files, for the language tests.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class CLanguageFolder
{
public:
    CLanguageFolder()
    {
        static LONG counter = 0;
        wchar_t temp[MAX_PATH + 1];
        DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        m_Root.assign(temp, length);
        if (!m_Root.empty() && m_Root.back() == L'\\')
            m_Root.pop_back();
        m_Root += L"\\vantrell-lang-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                  std::to_wstring(::InterlockedIncrement(&counter));
        ::CreateDirectoryW(m_Root.c_str(), nullptr);
    }

    ~CLanguageFolder()
    {
        for (size_t i = 0; i < m_Files.size(); ++i)
            ::DeleteFileW(m_Files[i].c_str());
        ::RemoveDirectoryW((m_Root + L"\\Languages").c_str());
        ::RemoveDirectoryW(m_Root.c_str());
    }

    // The program folder, without a trailing backslash.
    const std::wstring& Root() const { return m_Root; }
    // A made-up executable path inside it: what the language layer is built over.
    std::wstring ExePath() const { return m_Root + L"\\MediaVantrell.exe"; }
    std::wstring LanguagePath(const wchar_t* name) const { return m_Root + L"\\Languages\\" + name; }

    // Writes a language file as the program ships them: UTF-16LE with a byte-order mark, CR LF.
    void Write(const wchar_t* name, const std::wstring& content)
    {
        std::wstring text;
        for (size_t i = 0; i < content.size(); ++i)
        {
            if (content[i] == L'\n')
                text += L'\r';
            text += content[i];
        }
        std::string bytes("\xFF\xFE", 2);
        bytes.append((const char*)text.data(), text.size() * sizeof(wchar_t));
        WriteBytes(name, bytes);
    }

    void WriteBytes(const wchar_t* name, const std::string& bytes)
    {
        ::CreateDirectoryW((m_Root + L"\\Languages").c_str(), nullptr);
        std::wstring path = LanguagePath(name);
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        DWORD done = 0;
        ::WriteFile(file, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
        ::CloseHandle(file);
        m_Files.push_back(path);
    }

private:
    std::wstring m_Root;
    std::vector<std::wstring> m_Files;
};
