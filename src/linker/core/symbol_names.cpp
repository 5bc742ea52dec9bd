/*
 * Words symbol names for linker messages and builds the entries for base-address symbols. Names
 * pass through wellFormedUtf8 before showSymbol or escapeObjectName renders them, so raw object
 * bytes do not reach those two. showSymbolName is the common step that the describing and
 * duplicate-symbol texts build on.
 */
#include "linker/core/symbol_names.hpp"

#include "common/utf8.hpp"
#include "common/util.hpp"
#include "file/elf/names.hpp"
#include "object/special_symbol.hpp"
#include "object/symbol.hpp"

namespace vornale::translator::linker {

std::string showSymbolName(std::string_view name) {
  return showSymbol(common::intern(common::wellFormedUtf8(name)));
}

std::string describeSymbol(std::string_view name) {
  if (name == file::elf::relocSpecialSymbol)
    return std::string(localSymbolText);
  // A directive symbol splits into a directive name and an inner symbol S, shown as "directive
  // 'NAME(S)'"; the closing piece supplies both the parenthesis and the quote.
  if (const auto directive = directiveSymbol(name))
    return "directive '" + escapeObjectName(common::wellFormedUtf8(directive->first)) + "(" +
           showSymbolName(directive->second) + std::string(closingDirectiveText);
  return "symbol '" + showSymbolName(name) + std::string(closingQuoteText);
}

std::string duplicateSymbolError(std::string_view name, const std::vector<std::string>& paths) {
  std::vector<std::string> shownPaths;
  shownPaths.reserve(paths.size());
  for (const std::string& path : paths)
    shownPaths.push_back(escapeObjectName(path));
  const char* const lead =
      isSpecialSymbol(name) ? "redefinition of internal symbol " : "duplicate symbol ";
  return lead + showSymbolName(name) + " defined in " + common::intercalateCommaAnd(shownPaths);
}

std::pair<std::string, std::pair<translator::BaseAddress, common::Symbol>>
baseAddressEntry(translator::BaseAddress kind) {
  // The text of the symbol serves as the key, so key and stored symbol cannot disagree.
  const common::Symbol symbol = baseAddressSymbol(kind);
  return {symbol.text(), {kind, symbol}};
}

} // namespace vornale::translator::linker
