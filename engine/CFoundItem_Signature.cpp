// Found item record: its format record from the signature database.
#include "engine/CFoundItem.h"

#include "engine/CSignatureList.h"

CSignature* CFoundItem::GetSignature()
{
    if (!g_pSignatures || (Flags & FIF_VOLUME))
        return 0;
    return g_pSignatures->FindForItem(this);
}
