// Found-items store: what it takes from its surroundings (texts, main window, its volume).
#include "engine/CFoundItems.h"

#include "engine/EngineHost.h"
#include "engine/CVolume.h"
#include "engine/CLanguages.h"

// Thin forwarders to the language texts, the host window and a volume: a missing or empty text
// yields the caller's builtIn pointer, a null volume yields 0 or no count.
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

void FoundItemsCountScanFile(CVolume* volume)
{
    // Interlocked because the counter is shared between threads: AnalyseSectors resets it to 0
    // from a work thread.
    if (volume)
        InterlockedIncrement(&volume->ScanFilesFound);
}

char FoundItemsDriveLetter(CVolume* volume)
{
    return volume ? volume->DriveLetter : 0;
}

int64_t FoundItemsVolumeId(CVolume* volume)
{
    return volume ? volume->Id : 0;
}
