#include "translator/target/nut/operand_module.hpp"

#include "common/unicode.hpp"

#include <array>
#include <map>
#include <string>

namespace vornale::translator::target::nut {

namespace {

using NameTable = std::map<std::string, Field, std::less<>>;

// The names of the eight encodable fields in a set; no name leads to an
// internal selector.
NameTable nameTable(std::string_view (*fieldName)(Field)) {
  NameTable table;
  for (Field f : common::enumFromTo(Field::Field_PT, Field::Field_S))
    table.emplace(fieldName(f), f);
  return table;
}

constexpr std::array<std::string_view, 8> jdaNames = {"@r",  "s&x", "r<-", "all",
                                                      "p-q", "xs",  "m",   "ms"};

std::optional<Field> lookUp(const NameTable& table, std::string_view name) {
  const auto found = table.find(common::toLowerText(name));
  if (found == table.end())
    return std::nullopt;
  return found->second;
}

} // namespace

std::optional<Field> fieldFromNameHP(std::string_view name) {
  static const NameTable table = nameTable(fieldText);
  return lookUp(table, name);
}

std::optional<Field> getOperandModule_fieldFromName(std::string_view name) {
  static const NameTable table = nameTable(getOperandModule_fieldName);
  return lookUp(table, name);
}

std::string_view getOperandModule_fieldName(Field f) {
  const auto i = static_cast<std::size_t>(f);
  return i < jdaNames.size() ? jdaNames[i] : std::string_view{};
}

} // namespace vornale::translator::target::nut
