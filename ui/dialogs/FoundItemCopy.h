// A window's own copy of a found item: its fields and its name, taken under its store's lock.
#pragma once

struct CFoundItem;
class CVolume;

// Copies the item into out with its name in name (capacity characters, cut, terminated). The store's lock makes
// the copy consistent while an analysis changes records; without a store the fields are copied as they are. The
// copy never owns its name.
void CopyFoundItem(CVolume* volume, const CFoundItem* item, CFoundItem* out, wchar_t* name, int capacity);
