#pragma once
// The field names of the two mnemonic sets, the HP set (the default) and the
// JDA set, as the two operand modules, and the choice of one for a run.

#include "object/nut/instruction.hpp"

#include <concepts>
#include <optional>
#include <string_view>

namespace vornale::translator::target::nut {

// The field a name of the HP set ("pt", "x", "wpt", "w", "pq", "xs", "m",
// "s") stands for, in any mixture of letter case; nothing for any other text
// (blanks are not trimmed).
std::optional<Field> fieldFromNameHP(std::string_view name);

// The same for the JDA set ("@r", "s&x", "r<-", "all", "p-q", "xs", "m",
// "ms").
std::optional<Field> getOperandModule_fieldFromName(std::string_view name);

// The JDA name of a field; the empty text for the five internal selectors.
std::string_view getOperandModule_fieldName(Field f);

inline constexpr OperandModule operandModuleHP{fieldFromNameHP, fieldText, false};
inline constexpr OperandModule operandModuleJDA{getOperandModule_fieldFromName,
                                                getOperandModule_fieldName, true};

// The JDA module when the options select the JDA set, otherwise the HP one.
template <typename Options>
requires requires(const Options& options) {
  { options._optJDA } -> std::convertible_to<bool>;
}
const OperandModule& getOperandModule(const Options& options) {
  return options._optJDA ? operandModuleJDA : operandModuleHP;
}

} // namespace vornale::translator::target::nut
