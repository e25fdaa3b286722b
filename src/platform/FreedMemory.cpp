// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FreedMemory.h"

// Any C library header says which library it is.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

void returnFreedMemory()
{
#ifdef __GLIBC__
    // Freed blocks below the top of the heap are kept by glibc for reuse; this hands their pages back too.
    ::malloc_trim(0);
#endif
}

} // namespace platform
