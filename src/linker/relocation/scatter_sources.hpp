#pragma once
// Following a scatter section to the memory whose contents it copies. The
// section names that memory, which may itself hold copies of others, so the
// walks that expand copies keep the chain of memories they are inside: a
// memory met again in its own chain copies itself, which would expand
// without end.

#include "common/exception.hpp"
#include "linker/core/data.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vornale::translator::linker {

[[noreturn]] void missingScatterMemory(const std::string& name, const Section& section);

// The memory of that name among the memories; none is an internal error
// (placement makes every scatter section from a memory of the link).
template <typename Kind>
const Memory<Kind>& scatterSource(const std::vector<Memory<Kind>>& memories,
                                  const std::string& name, const Section& section) {
  const auto it = std::ranges::find_if(
      memories, [&](const Memory<Kind>& memory) { return memoryName(memory) == name; });
  if (it == memories.end())
    missingScatterMemory(name, section);
  return *it;
}

// The chain of scatter memories a walk is inside, the innermost last.
class ScatterExpansion {
public:
  // Enters the copied memory; one already in the chain is the internal
  // error "scatter reference cycle through memory 'M'".
  void enter(const std::string& name);
  void leave() { chain_.pop_back(); }

private:
  std::vector<std::string> chain_;
};

} // namespace vornale::translator::linker
