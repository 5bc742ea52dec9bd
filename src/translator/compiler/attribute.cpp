/*
 * Prints attributes as a constructor name with its fields and searches attribute sequences for an
 * interrupt kind or a read-only data section. Printing takes the name from a table by the
 * variant's index and leaves quoting and parentheses to the common show helpers. Both searches go
 * by position and give an empty optional when nothing matches.
 */
#include "translator/compiler/attribute.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vornale::translator::compiler {

namespace {

// Indexed by the alternative.
constexpr std::array<std::string_view, std::variant_size_v<Attribute>> attributeNames = {
    "Interrupt",
    "Intrinsic",
    "Root",
    "SaveDS",
    "AmigaInterrupt",
    "KernalInterrupt",
    "NearFunc",
    "FarFunc",
    "NonBanked",
    "Banked",
    "Task",
    "AlignAttr",
    "SectionAttr",
    "BSSSectionAttr",
    "DataSectionAttr",
    "RelroSectionAttr",
    "RodataSectionAttr",
    "TextSectionAttr",
    "Format",
    "AttrCallingConvention",
    "AttrIIgs",
    "AttrMac"};

} // namespace

void showsPrec(std::string& out, int prec, const Attribute& attribute) {
  // The table must follow the order of the variant. Its size is fixed by the variant, so a name
  // left out at the end gives an empty string here, not a compile error.
  const std::string_view name = attributeNames[attribute.index()];
  std::visit(
      common::overloaded{
          [&](const Interrupt& a) {
            common::showConstructor(out, prec, name, a.intVariant, a.number);
          },
          [&](const AlignAttr& a) { common::showConstructor(out, prec, name, a.alignment); },
          [&](const Format& a) {
            common::showConstructor(out, prec, name, a.formatName, a.first, a.second);
          },
          [&](const AttrCallingConvention& a) {
            common::showConstructor(out, prec, name, a.convention);
          },
          [&](const AttrIIgs& a) { common::showConstructor(out, prec, name, a.first, a.second); },
          [&](const AttrMac& a) { common::showConstructor(out, prec, name, a.numbers); },
          // The six section alternatives, and those without fields.
          [&]<typename T>(const T& a) {
            // The test is for a member called sectionName. A new alternative with other fields
            // would also land here and print as its bare name, so it needs a handler of its own
            // above.
            if constexpr (requires { a.sectionName; })
              common::showConstructor(out, prec, name, a.sectionName);
            else
              common::showConstructor(out, prec, name);
          }},
      attribute);
}

std::optional<Attribute> findInterruptAttr(std::span<const Attribute> attributes) {
  const auto found = std::ranges::find_if(attributes, [](const Attribute& a) {
    return std::holds_alternative<Interrupt>(a) || std::holds_alternative<AmigaInterrupt>(a) ||
           std::holds_alternative<KernalInterrupt>(a);
  });
  if (found == attributes.end())
    return std::nullopt;
  // The result is a copy, so it may outlive the sequence.
  return *found;
}

// Other section kinds are passed over, even a plain SectionAttr. An empty name still counts as
// found and ends the search.
std::optional<std::string> roDataSectionName(std::span<const Attribute> attributes) {
  for (const Attribute& a : attributes)
    if (const auto* rodata = std::get_if<RodataSectionAttr>(&a))
      return rodata->sectionName;
  return std::nullopt;
}

} // namespace vornale::translator::compiler
