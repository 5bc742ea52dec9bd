/*
 * Takes the numbers out of an XROM entry according to the kind it holds, and raises an internal
 * error for a kind that has none.
 */
#include "translator/target/nut/rpn/xrom.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

namespace vornale::translator::target::nut::rpn {

std::pair<std::uint8_t, std::uint8_t> ij(const XROMEntry& entry) {
  // Each alternative has its own lambda and none is generic, so a kind added to the variant stops
  // the build here.
  return std::visit(common::overloaded{
                        [](const PrimaryXROM& e) { return std::pair{e.i, e.j}; },
                        [](const SecondaryXROM& e) { return std::pair{e.i, e.j}; },
                        [](const XROMLocalEntry&) -> std::pair<std::uint8_t, std::uint8_t> {
                          common::internalError("ij: a local XROM entry has no XROM numbers");
                        },
                    },
                    entry);
}

std::uint16_t secondaryIdx(const XROMEntry& entry) {
  if (const auto* e = std::get_if<SecondaryXROM>(&entry))
    return e->idx;
  common::internalError("secondaryIdx: not a secondary XROM entry");
}

} // namespace vornale::translator::target::nut::rpn
