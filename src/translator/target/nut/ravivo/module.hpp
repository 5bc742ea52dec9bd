#pragma once
// The Ravivo family of plug-in module boards: how many ROM pages each
// holds, its PIC18 part, how many variants it can hold, and where a page's
// image lies in the PIC's program memory.

#include "common/options/internal.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vornale::translator::target::nut::ravivo {

struct RavivoModule {
  std::uint16_t pageCount;
  std::string picPart;
  common::options::Ravivo variant;
  std::int64_t variantCount;
  // Start of the page's 0x400-byte block of upper bits and of its
  // 0x1000-byte block of lower bits, in 16-bit arithmetic.
  std::function<std::uint16_t(std::uint16_t)> upperBitsAddress;
  std::function<std::uint16_t(std::uint16_t)> lowerBitsAddress;
};

// Ravivo-41, Ravivo-D and DoR-64, in this order.
const std::vector<RavivoModule>& ravivoModules();

// "Ravivo-41", "Ravivo-D" or "DoR-64".
std::string moduleName(const RavivoModule& module);

} // namespace vornale::translator::target::nut::ravivo
