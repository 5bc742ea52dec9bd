/*
 * Answers queries from parts of the debug record that are passed in by reference, so this code
 * does not depend on the register type of the header's templates. The starting position goes from
 * symbol to address to line row, an indexed address from the unit's address base to a table to an
 * element, and the RPN question from a line row to the compile units' names. Data that is missing
 * along the way gives nullopt.
 */
#include "debugger/symbols/debug_info_queries.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "object/symbol.hpp"

#include <variant>

namespace vornale::debugger::kernel::queries_detail {

namespace {

const common::Symbol& mainSymbol() {
  static const common::Symbol main = common::intern("main");
  return main;
}

// A weak or local binding fails here, and so does a label, whose type is absent.
bool isPublicFunction(const SymbolEntry& symbol) {
  return std::holds_alternative<translator::Public>(symbol.binding) && symbol.type &&
         std::holds_alternative<translator::SymFunc>(*symbol.type);
}

} // namespace

std::optional<common::Pos<info::SourceFileInfo>> initialSourceFile(
    const std::optional<info::SourceLineInfo>& lines,
    const std::function<std::optional<SymbolEntry>(const common::Symbol&)>& symbolAddress,
    const info::SourceFiles& files) {
  if (lines)
    if (const auto main = symbolAddress(mainSymbol()); main && isPublicFunction(*main)) {
      if (const auto line = info::sourceLineColumn(*lines, main->address))
        return line->_sourcePos;
      // A public main without a line ends the search; the first file is not tried instead.
      return std::nullopt;
    }
  // Must precede begin(), which may not be dereferenced on an empty table.
  if (files._fileInfo.empty())
    return std::nullopt;
  return common::Pos<info::SourceFileInfo>{files._fileInfo.begin()->second, 1, 1};
}

std::optional<FullAddress> machineAddress(const file::dwarf::AddressTables& tables,
                                          const DebugEntry& unit, std::int64_t index) {
  const auto* compileUnit = std::get_if<file::dwarf::DIE_CompileUnit<file::dwarf::RefDIE>>(&unit);
  if (!compileUnit || !compileUnit->_cu_addr_base)
    return std::nullopt;
  const auto table = tables.find(*compileUnit->_cu_addr_base);
  if (table == tables.end())
    return std::nullopt;
  const file::dwarf::AddressTable& found = table->second;
  // Both bounds are inclusive. With bounds 4 to 6, index 5 passes and becomes position 1 in the
  // list.
  if (index < found.lower || index > found.upper)
    return std::nullopt;
  // The bounds come from the section; the list is checked as well.
  const auto position = static_cast<std::uint64_t>(index) - static_cast<std::uint64_t>(found.lower);
  if (position >= found.addresses.size())
    return std::nullopt;
  return found.addresses[position];
}

std::optional<bool> inRpnSource(const std::optional<info::SourceLineInfo>& lines,
                                const file::dwarf::TagIndex& entries, const FullAddress& address) {
  if (!lines)
    return std::nullopt;
  const info::SourceLineCol* row = info::sourceLineEntry(*lines, address);
  if (!row)
    return std::nullopt;
  const std::string& file = row->_sourcePos.posFile._sourceFilename;
  for (const auto& [node, entry] : compileUnitEntries(entries)) {
    const auto* unit = std::get_if<file::dwarf::DIE_CompileUnit<file::dwarf::RefDIE>>(&entry);
    if (unit && unit->_cu_language &&
        unit->_cu_language->name() == file::dwarf::DW_LANG::DW_LANG_RPN && unit->_cu_name == file)
      return true;
  }
  // A row covers the address, but its file name equals no RPN unit's name; nullopt above means
  // that no row was found.
  return false;
}

} // namespace vornale::debugger::kernel::queries_detail
