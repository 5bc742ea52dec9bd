#include "translator/target/nut/operand_module.hpp"

#include "common/unicode.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::target::nut {

namespace {

// Eight short names, searched in order: a walk over them compares fewer
// bytes than a search tree.
using NameTable = std::vector<std::pair<std::string, Field>>;

// The names of the eight encodable fields in a set; no name leads to an
// internal selector.
NameTable nameTable(std::string_view (*fieldName)(Field)) {
  NameTable table;
  for (Field f : common::enumFromTo(Field::Field_PT, Field::Field_S))
    table.emplace_back(fieldName(f), f);
  return table;
}

constexpr std::array<std::string_view, 8> jdaNames = {"@r",  "s&x", "r<-", "all",
                                                      "p-q", "xs",  "m",   "ms"};

// Every line with a field operand looks its name up: a short ASCII name, as
// they all are, is lowered on the stack, where lowering it as text would
// give the same name in a new string.
std::optional<Field> lookUp(const NameTable& table, std::string_view name) {
  std::array<char, 8> ascii;
  const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  std::string lowered;
  std::string_view key;
  if (name.size() <= ascii.size() && std::ranges::all_of(name, isAscii)) {
    std::ranges::transform(name, ascii.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    key = std::string_view(ascii.data(), name.size());
  } else {
    lowered = common::toLowerText(name);
    key = lowered;
  }
  const auto found = std::ranges::find(table, key, &NameTable::value_type::first);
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
