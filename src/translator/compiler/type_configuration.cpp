/*
 * Filters the five integer widths by searching those already kept, with no sort that would disturb
 * the rank order.
 */
#include "translator/compiler/type_configuration.hpp"

#include <algorithm>

namespace vornale::translator::compiler {

std::vector<common::BitSize> integerSizeSequence(const TypeConfiguration& configuration) {
  std::vector<common::BitSize> sizes;
  // Widths 8, 32, 16, 16, 64 give 8, 32, 16, 64.
  for (const common::BitSize size :
       {configuration.charSize, configuration.shortSize, configuration.intSize,
        configuration.longSize, configuration.longlongSize})
    if (std::ranges::find(sizes, size) == sizes.end())
      sizes.push_back(size);
  return sizes;
}

} // namespace vornale::translator::compiler
