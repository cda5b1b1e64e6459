// Found item record: its format record from the signature database.
#include "engine/found/CFoundItem.h"

#include "engine/scan/CSignatureList.h"

CSignature* CFoundItem::GetSignature()
{
    if (!g_pSignatures || (Flags & FIF_VOLUME))
        return 0;
    return g_pSignatures->FindForItem(this);
}
