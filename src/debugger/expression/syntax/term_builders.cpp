/*
 * Gives address literals a memory kind and bank, turns a qualifier list into a pointer declarator
 * and recognises the words that name a memory kind.
 */
#include "debugger/expression/syntax/term_builders.hpp"

namespace vornale::debugger::expression {

// Works on a copy and replaces the memory kind only; a bank already in the address is kept.
TermLitAddress formAddress(MemoryKind memory, const TermLitAddress& address) {
  FullAddress formed = address.address;
  formed._memory = memory;
  return TermLitAddress{formed};
}

TermLitAddress formAddressBanked(MemoryKind memory, const TermLitInt& bank,
                                 const TermLitAddress& address) {
  FullAddress formed = address.address;
  formed._memory = memory;
  formed._bank = Bank{bank.value};
  return TermLitAddress{formed};
}

PointerSpecifier pointerDeclarator(const std::vector<common::options::Qualifier>& qualifiers) {
  return PointerSpecifier{translator::compiler::qualifiersFromList(qualifiers)};
}

std::optional<MemoryKind> memoryWord(const std::string& text) {
  // Case is ignored, so CODE and Code both give code memory.
  std::string lower = common::toLowerText(text);
  if (lower == "code")
    return MemoryKind::Code;
  if (lower == "data")
    return MemoryKind::Data;
  return std::nullopt;
}

} // namespace vornale::debugger::expression
