// What the benchmarks of the explore view share: their start, and an image volume of the computer whose store is
// as an analysis leaves it before its walk, with the format source given.
#pragma once
#include <wchar.h>

#include "engine/computer/CLocalComputer.h"
#include "engine/device/CVolume.h"
#include "engine/found/CFoundItems.h"
#include "bench/BenchUtil.h"
#include "winlib/CMessageLoop.h"

// What a benchmark of the explore view's windows does first: the windows' start, the window layer's module, and the
// computer made the program's one, with the default filter.
inline void BenchStartViews(CLocalComputer& computer)
{
    BenchStartWindows();
    g_Module.Init(::GetModuleHandleW(nullptr));
    g_pComputer = &computer;
    computer.Filter.SetDefaults();
}

inline CVolume* MakeBenchVolume(CLocalComputer& computer, const wchar_t* path, IFoundItemFormats* formats)
{
    CVolume* volume = new CVolume();
    volume->Kind = VOL_IMAGE;
    volume->Id = computer.NextId();
    wcsncpy(volume->DevicePath, path, VOL_PATH_LENGTH - 1);
    computer.VolumesList.Add(volume);
    CFoundItems* store = volume->FoundItems;
    store->Formats = formats;
    store->RemoveAll(volume);
    store->Add(volume, 1);
    store->Root->Id = 0;
    store->Root->ParentId = volume->Id;
    store->Add(store->Root, 1);
    return volume;
}
