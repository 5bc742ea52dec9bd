#include "common/diagnostic_sink.hpp"
#include "common/exception.hpp"
#include "translator/compiler/cg/register_allocator.hpp"

#include <algorithm>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

void notAnAllocation(std::string_view field) { common::noMatchInRecordSelector(field); }

} // namespace ra_detail

Trace Trace::forKeys(const std::vector<common::options::TraceKey>& keys) {
  return Trace(std::find(keys.begin(), keys.end(), common::options::TraceKey::TraceRegAllocator) !=
               keys.end());
}

// One diagnostic line for each line of the text; a line break at the end
// starts no further line.
void Trace::report(std::string_view text) {
  while (true) {
    const std::size_t end = text.find('\n');
    common::reportDiagnostic(text.substr(0, end));
    if (end == std::string_view::npos || end + 1 == text.size())
      return;
    text.remove_prefix(end + 1);
  }
}

} // namespace vornale::translator::compiler::cg::ra
