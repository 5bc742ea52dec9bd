/*
 * Makes section names by interning their text, and appends identifiers and names in their text
 * form; the two fixed names and mapped names all go through sectionName.
 */
#include "object/assembler/section.hpp"

#include "common/show.hpp"

namespace vornale::translator::assembler {

void showsPrec(std::string& out, int, const SectionID& id) {
  out += std::to_string(id.unSectionID);
}

void showsPrec(std::string& out, int, const FragmentID& id) {
  out += std::to_string(id.unFragmentID);
}

SectionName sectionName(std::string_view text) { return SectionName{common::intern(text)}; }

void showsPrec(std::string& out, int prec, const SectionName& name) {
  common::showRecord(out, prec, "SectionName",
                     common::field("sectionNameSymbol", name.sectionNameSymbol));
}

const SectionName& defaultSectionName() {
  // Interned on the first call and kept until the program ends, so callers may hold the reference.
  static const SectionName name = sectionName("code");
  return name;
}

const SectionName& absSectionName() {
  static const SectionName name = sectionName("$Absolute");
  return name;
}

SectionName fmapSectionName(const std::function<std::string(std::string_view)>& f,
                            const SectionName& name) {
  // Interning the new text makes the result equal to sectionName of that text.
  return sectionName(f(name.sectionNameSymbol.text()));
}

} // namespace vornale::translator::assembler
