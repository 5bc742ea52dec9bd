/*
 * Holds the table of plug-in boards, with functions that compute where each page's blocks start.
 */
#include "translator/target/nut/ravivo/module.hpp"

#include "common/show.hpp"

namespace vornale::translator::target::nut::ravivo {

namespace {

// base + step × page, modulo 65536.
std::function<std::uint16_t(std::uint16_t)> blocks(std::uint16_t base, std::uint16_t step) {
  // The captures are copies, so the function outlives this call. Base 0x2000 and step 0x1000 put
  // page 3 at 0x5000.
  return
      [base, step](std::uint16_t page) { return static_cast<std::uint16_t>(base + step * page); };
}

} // namespace

const std::vector<RavivoModule>& ravivoModules() {
  using common::options::Ravivo;
  // The upper blocks end where the lower ones begin: 0x1000 + 12 × 0x400 = 0x4000.
  static const std::vector<RavivoModule> modules{
      {6, "pic18f252", Ravivo::Ravivo41, 1, blocks(0x0800, 0x400), blocks(0x2000, 0x1000)},
      {12, "pic18f2620", Ravivo::RavivoD, 2, blocks(0x1000, 0x400), blocks(0x4000, 0x1000)},
      {12, "pic18f2620", Ravivo::DoR64, 2, blocks(0x1000, 0x400), blocks(0x4000, 0x1000)},
  };
  return modules;
}

std::string moduleName(const RavivoModule& module) { return common::show(module.variant); }

} // namespace vornale::translator::target::nut::ravivo
