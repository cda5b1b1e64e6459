// Found-items store: what it takes from its surroundings (texts, main window).
#include "engine/found/CFoundItems.h"

#include "engine/base/EngineHost.h"
#include "engine/base/CLanguages.h"

const wchar_t* FoundItemsText(UINT id, const wchar_t* builtIn)
{
    const wchar_t* text = GetLangString(id);
    if (text && text[0])
        return text;
    return builtIn;
}

HWND FoundItemsMainWindow()
{
    return HostMainWindow();
}
