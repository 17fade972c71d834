#pragma once

namespace brakovel {

// Hands the memory that the C library keeps after frees back to the system
// (glibc keeps freed heap pages until trimmed); nothing where there is no
// such thing. For after large releases, not for every pass.
void ReturnFreedMemory();

}  // namespace brakovel
