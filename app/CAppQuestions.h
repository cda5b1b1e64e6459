// The application's answers to the engine's questions: message boxes over the main window.
#pragma once

#include "engine/base/IEngineQuestions.h"

class CAppQuestions : public IEngineQuestions
{
public:
    bool ConfirmStopScan(const wchar_t* text, const wchar_t* caption) override;
    void ShowTargetFolderError(const wchar_t* text, const wchar_t* caption) override;
    bool ConfirmDeleteTemporaryFiles(const wchar_t* text, const wchar_t* caption) override;
};
