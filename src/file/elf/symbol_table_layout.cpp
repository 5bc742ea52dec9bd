/*
 * Arranges the symbols of a table and computes the index of its first non-local symbol from the
 * same partition, so that order and index agree.
 */
#include "file/elf/symbol_table_layout.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <variant>

namespace vornale::file::elf {

ObjectSymbolEntry nullSymbolEntry() {
  return ObjectSymbolEntry{0, 0, 0, translator::Local{}, std::nullopt, undefSI, {}};
}

std::uint32_t symbolTableInfo(std::size_t locals) {
  // A count of 2^32 - 1 would wrap to 0 once the null entry is added.
  if (locals >= std::numeric_limits<std::uint32_t>::max())
    common::internalError("a symbol table of " + std::to_string(locals) + " local symbols");
  return static_cast<std::uint32_t>(locals + 1);
}

SymbolTableLayout symbolTableLayout(std::vector<ObjectSymbolEntry> symbols) {
  // The partition must be stable to keep the given order: bindings g l l w l x on symbols 1 to 6
  // give 2 3 5 1 4 6, with firstGlobal 4.
  const auto others = std::ranges::stable_partition(symbols, [](const ObjectSymbolEntry& symbol) {
    return std::holds_alternative<translator::Local>(symbol.st_bind);
  });
  const auto locals = static_cast<std::size_t>(others.begin() - symbols.begin());
  SymbolTableLayout layout{{}, symbolTableInfo(locals)};
  layout.entries.reserve(symbols.size() + 1);
  layout.entries.push_back(nullSymbolEntry());
  std::ranges::move(symbols, std::back_inserter(layout.entries));
  return layout;
}

} // namespace vornale::file::elf
