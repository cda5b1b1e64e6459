// What the engine outside a recovery job asks or tells the user; the user interface answers it.
#pragma once

// The engine never opens a window itself: it hands the text (already in the interface language)
// and the caption here, and the user interface shows them over its main window. Called on the
// user-interface thread.
class IEngineQuestions
{
public:
    // A stop of the running scan or walk was asked for and the settings want it confirmed. True
    // when the user says Yes (the scan then stops).
    virtual bool ConfirmStopScan(const wchar_t* text, const wchar_t* caption) = 0;

    // The target folder cannot be used (it lies on the drive being read, or it cannot be made).
    virtual void ShowTargetFolderError(const wchar_t* text, const wchar_t* caption) = 0;

    // Files opened from the temporary folder are still there. True when the user wants them deleted.
    virtual bool ConfirmDeleteTemporaryFiles(const wchar_t* text, const wchar_t* caption) = 0;

protected:
    ~IEngineQuestions() {}
};
