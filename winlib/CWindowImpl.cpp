// Hand-over of the object being created to its window's first message.
#include "winlib/CWindowImpl.h"

namespace winlib
{
namespace
{
thread_local void* g_Creating = nullptr;
}

void SetCreatingObject(void* p)
{
    g_Creating = p;
}

void* TakeCreatingObject()
{
    void* p = g_Creating;
    g_Creating = nullptr;
    return p;
}
}
