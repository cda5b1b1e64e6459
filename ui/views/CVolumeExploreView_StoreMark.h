// Whether a found-items store has been emptied since a view read it.
#pragma once
#include <stdint.h>

class CFoundItems;

namespace explore
{
// The store says nothing when it is emptied (a new analysis of its volume), and the records a view holds are
// freed at the emptying after that. So every store carries a mark of the views' own in its id index: a record
// under an id that nothing else uses or looks up, which an emptying drops with the rest. The call finds the
// mark gone, counts a new generation and puts the mark back. A view notes the generation when it reads the
// store; another value later means that what it holds of the store is from before an emptying.
// Marks are never freed (an index may still hold one); there is one per store, 88 bytes. UI thread.
uint32_t StoreGeneration(CFoundItems* store);
}
