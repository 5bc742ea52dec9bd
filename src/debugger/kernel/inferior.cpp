#include "debugger/kernel/inferior.hpp"

#include "common/show.hpp"

namespace vornale::debugger::kernel {

std::string inferiorName(const Inferior& inferior) {
  if (inferior.inferiorProcess)
    return "process " + common::show(*inferior.inferiorProcess);
  if (inferior.inferiorThreadGroup)
    return "thread group " + common::show(*inferior.inferiorThreadGroup);
  return "<null>";
}

} // namespace vornale::debugger::kernel
