#pragma once
// Small questions answered from the debug information of the loaded program:
// where to show source first, the instruction attribute the line table
// records for an address, whether an address holds an RPN program's steps,
// the type of a name, and the machine address of an indexed address of a
// compile unit (DWARF 5's DW_FORM_addrx and the like).

#include "common/address.hpp"
#include "common/loc.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/symbols/debug_symbols.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/symbols/source_file.hpp"
#include "object/i_attr.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vornale::debugger::kernel {

namespace queries_detail {
std::optional<common::Pos<info::SourceFileInfo>> initialSourceFile(
    const std::optional<info::SourceLineInfo>& lines,
    const std::function<std::optional<SymbolEntry>(const common::Symbol&)>& symbolAddress,
    const info::SourceFiles& files);
std::optional<FullAddress> machineAddress(const file::dwarf::AddressTables& tables,
                                          const DebugEntry& unit, std::int64_t index);
std::optional<bool> inRpnSource(const std::optional<info::SourceLineInfo>& lines,
                                const file::dwarf::TagIndex& entries, const FullAddress& address);
} // namespace queries_detail

// With line information, the position of the public function "main" when a
// line covers it (and none when no line does); otherwise line 1, column 1 of
// the source file whose name sorts first, if there is a file.
template <typename R>
std::optional<common::Pos<info::SourceFileInfo>> initialSourceFile(const DebugInfo<R>& info) {
  return queries_detail::initialSourceFile(*info._sourceLineInfo, info._symbolAddress,
                                           *info._sourceFiles);
}

// The attribute of the line-table row at the address; none without line
// information or where no line covers the address.
template <typename R>
std::optional<translator::IAttr> iAttr(const DebugInfo<R>& info, const FullAddress& address) {
  if (!*info._sourceLineInfo)
    return std::nullopt;
  return info::iAttr(**info._sourceLineInfo, address);
}

// Whether the line-table row at the address is one of an RPN program: its
// file is the source that a compile unit of RPN names. None without line
// information and where no row covers the address.
template <typename R>
std::optional<bool> inRpnSource(const DebugInfo<R>& info, const FullAddress& address) {
  if (!info._sourceLineInfo || !info._entries)
    return std::nullopt;
  return queries_detail::inRpnSource(*info._sourceLineInfo, *info._entries, address);
}

// The type that the program's entry of exactly that name stands for,
// converted on its first read.
template <typename R>
std::optional<expression::DQT> typeByName(const DebugInfo<R>& info, const std::string& name) {
  const auto found = info._typeMap->find(name);
  if (found == info._typeMap->end())
    return std::nullopt;
  return found->second.type();
}

// The entry at the index of the address table that the compile unit's
// address base selects; none for another kind of entry, a unit without a
// base or table, and an index outside the table's bounds.
template <typename R>
std::optional<FullAddress> machineAddress(const DebugInfo<R>& info, const DebugEntry& unit,
                                          std::int64_t index) {
  return queries_detail::machineAddress(*info._addressTables, unit, index);
}

} // namespace vornale::debugger::kernel
