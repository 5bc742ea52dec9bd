/*
 * Two glibc malloc calls that limit the freed memory kept.
 */
#include "platform/heap.hpp"

#include <malloc.h>

namespace vornale::platform {

void mapLargeBlocksAlone() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

void releaseFreeMemory() { malloc_trim(0); }

} // namespace vornale::platform
