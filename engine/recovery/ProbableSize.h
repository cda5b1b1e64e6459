// The size a size rule gives a sector-scan find whose length is open. The probable-size dialog shows it and the
// recovery job and the view's Set New Size write it, so what the user is shown is what is written.
#pragma once

#include <stdint.h>

struct CFoundItem;
class CVolume;

// Size rules of the probable-size dialog, the recovery job's SizeMode and a format's SizeChoice.
enum
{
    SIZE_RULE_DEFAULT = 1,     // the format's default size
    SIZE_RULE_NEXT_ANY = 2,    // up to the next found item
    SIZE_RULE_NEXT_SAME = 3,   // up to the next found item of the same format
    SIZE_RULE_CUSTOM = 4       // a size the user gives
};

// Bytes from the item's start to the volume's end: the most any size of it can be; -1 when the volume's size
// is not known, 0 when the item does not start inside the volume.
int64_t RoomToVolumeEnd(CVolume* volume, const CFoundItem& item);

// The size the rule gives the item on the volume (customBytes for SIZE_RULE_CUSTOM; any other rule value is the
// default size); -1 when the rule gives none.
// - The next item is the first one of the volume's store that starts strictly after the item (of the item's
//   format for SIZE_RULE_NEXT_SAME), volume records left out: they carry no place of this volume.
// - A next item that lies past the volume's end bounds nothing (its record is broken): the rule falls back to
//   the default size, as when there is no next item.
// - The default and custom sizes are guesses: where they reach past the volume's end they are cut to what the
//   volume still holds, which is all that can be saved.
// Takes the store's lock; the item is read as given (pass a copy made under the lock, never a store record
// that another thread may change).
int64_t ProbableFileSize(CVolume* volume, const CFoundItem& item, int rule, int64_t customBytes);
