/*
 * Reads the size of a dynamic part and writes the text forms of the slot types that do not depend
 * on the register type. The forms generic over registers are templates in the header, and their
 * visitor over `BlockSlots` ends up in the overloads defined here.
 */
#include "translator/compiler/cg/stack_data.hpp"

#include <string_view>

namespace vornale::translator::compiler::cg {

namespace stack_data_text {
namespace {

// Declared without a body, so a new alternative of `Dynamic` needs its own specialisation before
// it can be shown.
template <typename Part> constexpr std::string_view dynamicName();
template <> constexpr std::string_view dynamicName<Spill>() { return "Spill"; }
template <> constexpr std::string_view dynamicName<CallBlock>() { return "CallBlock"; }
template <> constexpr std::string_view dynamicName<StackGarbage>() { return "StackGarbage"; }
template <> constexpr std::string_view dynamicName<Temporary>() { return "Temporary"; }
template <> constexpr std::string_view dynamicName<ReturnSpace>() { return "ReturnSpace"; }

} // namespace
} // namespace stack_data_text

common::StorageSize dynamicSize(const Dynamic& part) {
  // One generic visitor is enough because all five alternatives have a `size` member.
  return std::visit([](const auto& p) { return p.size; }, part);
}

void showsPrec(std::string& out, int prec, const Dynamic& part) {
  std::visit(
      [&]<typename Part>(const Part& p) {
        // The template parameter recovers the alternative's type, which selects its name.
        common::showConstructor(out, prec, stack_data_text::dynamicName<Part>(), p.size);
      },
      part);
}

void showsPrec(std::string& out, int prec, const AutoSlots& slots) {
  common::showConstructor(out, prec, "AutoSlots", slots.placement, slots.size);
}

void showsPrec(std::string& out, int prec, const Slots& slots) {
  common::showRecord(out, prec, "Slots", common::field("slotPointer", slots.slotPointer));
}

void showsPrec(std::string& out, int prec, const DynamicSlots& slots) {
  common::showConstructor(out, prec, "DynamicSlots", slots.parts);
}

void showsPrec(std::string& out, int prec, const SomeSpace& slots) {
  common::showConstructor(out, prec, "SomeSpace", slots.size);
}

} // namespace vornale::translator::compiler::cg
