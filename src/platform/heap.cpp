#include "platform/heap.hpp"

#include <malloc.h>

namespace vornale::platform {

void mapLargeBlocksAlone() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

} // namespace vornale::platform
