#pragma once
// The data of a switch's dispatch table, as a list of assembler results, in
// one of two layouts:
//   jump table:  one stored label for every value from the lowest to the
//                highest case value, the default label filling the gaps;
//   value table: the number of cases minus one, the default label, then a
//                value and a label for every case, the cases in ascending
//                order of their values read as unsigned numbers.
// The table symbol labels the table's first item and no other. What depends
// on the target (label expressions, data items, assembler results, the
// type and size of a stored label) comes in through SwitchHelpers. The code
// that reads a table, and where the table is placed, lie outside.

#include "common/base_types.hpp"
#include "common/symbol.hpp"
#include "object/expr/expr.hpp"
#include "translator/assembler/asi.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vornale::translator::assembler {
struct Directive;
} // namespace vornale::translator::assembler

namespace vornale::translator::compiler::lowil {

// Item is what the target assembles (data definitions among them); Instr
// is the instruction type of the target's assembler results.
template <typename Item, typename Instr> struct SwitchHelpers {
  std::function<expr::Expr(const compiler::Label&)> labelToExpr;
  // Not called by the tables.
  std::function<assembler::ResultASI<Instr>(const assembler::Directive&)> wrapper;
  std::function<assembler::ResultASI<Instr>(const Item&)> mkInstr;
  // The result for an item that also defines the symbol at that item.
  std::function<assembler::ResultASI<Instr>(const std::optional<common::Symbol>&, const Item&)>
      mkInstrLab;
  // The items storing the expressions, each with the type's size and form.
  std::function<std::vector<Item>(const QualType&, const std::vector<expr::Expr>&)> dataDirective;
  // Applied to every label expression before it is stored.
  std::function<expr::Expr(const expr::Expr&)> labelAdjust;
  // The type of a stored label.
  QualType qtlab;
  std::function<common::BitSize(const QualType&)> typeSize;
};

// The largest jump table built unless the caller allows more.
inline constexpr std::uint64_t defaultJumpTableBound = 65536;

namespace switch_support_detail {

// The unmatched-case failure of one of this module's operations.
[[noreturn]] void unmatched(std::string_view operation);
// The internal error of a span of `span` + 1 entries above the bound.
[[noreturn]] void jumpTableTooLarge(std::uint64_t span);

template <typename Item, typename Instr> struct TableWriter {
  const SwitchHelpers<Item, Instr>& helpers;
  const XSwitchData<compiler::Label>& data;
  std::vector<assembler::ResultASI<Instr>> out;

  expr::Expr adjusted(const compiler::Label& label) const {
    const expr::Expr e = helpers.labelToExpr(label);
    return data._overrideLabelAdjust ? (*data._overrideLabelAdjust)(e) : helpers.labelAdjust(e);
  }
  void emit(const QualType& type, expr::Expr e) {
    for (const Item& item : helpers.dataDirective(type, {std::move(e)}))
      out.push_back(helpers.mkInstr(item));
  }
  // The table's first entry: its first item carries the table symbol, and
  // there must be one.
  void emitFirst(std::string_view operation, const common::Symbol& symbol, const QualType& type,
                 expr::Expr e) {
    const std::vector<Item> items = helpers.dataDirective(type, {std::move(e)});
    if (items.empty())
      unmatched(operation);
    out.push_back(helpers.mkInstrLab(symbol, items.front()));
    for (std::size_t i = 1; i < items.size(); ++i)
      out.push_back(helpers.mkInstr(items[i]));
  }
};

} // namespace switch_support_detail

// One stored label for every value from the lowest case value to the
// highest. A switch without cases has no table; a span of more than `bound`
// entries is refused.
template <typename Item, typename Instr>
std::vector<assembler::ResultASI<Instr>>
switchJumpTable(const SwitchHelpers<Item, Instr>& helpers, const common::Symbol& symbol,
                const XSwitchData<compiler::Label>& data,
                std::uint64_t bound = defaultJumpTableBound) {
  using namespace switch_support_detail;
  if (data._cases.empty())
    unmatched("switchJumpTable");
  const auto& cases = data._cases;
  const std::int64_t low = cases.begin()->first;
  // Exact even across the whole signed range: high >= low.
  const std::uint64_t span =
      static_cast<std::uint64_t>(cases.rbegin()->first) - static_cast<std::uint64_t>(low);
  if (span >= bound)
    jumpTableTooLarge(span);
  TableWriter<Item, Instr> writer{helpers, data, {}};
  const compiler::Label& fill = defaultLabel(data);
  auto next = cases.begin();
  for (std::uint64_t i = 0; i <= span; ++i) {
    const auto value = static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + i);
    const compiler::Label* label = &fill;
    if (next->first == value)
      label = &(next++)->second;
    if (i == 0)
      writer.emitFirst("switchJumpTable", symbol, helpers.qtlab, writer.adjusted(*label));
    else
      writer.emit(helpers.qtlab, writer.adjusted(*label));
  }
  return std::move(writer.out);
}

// The count, the default label, then every case's value and label; the
// switch must name its value type.
template <typename Item, typename Instr>
std::vector<assembler::ResultASI<Instr>>
switchValueTable(const SwitchHelpers<Item, Instr>& helpers, const common::Symbol& symbol,
                 const XSwitchData<compiler::Label>& data) {
  using namespace switch_support_detail;
  if (!data._valueType)
    unmatched("switchValueTable");
  const QualType& valueType = *data._valueType;
  const auto& cases = data._cases;
  // The narrower of the two types, the label type when they are equal.
  const QualType& countType =
      helpers.typeSize(valueType).unBitSize < helpers.typeSize(helpers.qtlab).unBitSize
          ? valueType
          : helpers.qtlab;
  TableWriter<Item, Instr> writer{helpers, data, {}};
  writer.emitFirst("switchValueTable", symbol, countType,
                   expr::Value{static_cast<std::int64_t>(cases.size()) - 1});
  writer.emit(helpers.qtlab, writer.adjusted(defaultLabel(data)));
  const auto emitCase = [&](const auto& entry) {
    writer.emit(valueType, expr::Value{entry.first});
    writer.emit(helpers.qtlab, writer.adjusted(entry.second));
  };
  // Ascending unsigned order: the non-negative values, then the negative.
  const auto firstNonNegative = cases.lower_bound(0);
  for (auto it = firstNonNegative; it != cases.end(); ++it)
    emitCase(*it);
  for (auto it = cases.begin(); it != firstNonNegative; ++it)
    emitCase(*it);
  return std::move(writer.out);
}

// The value table when the switch names its value type, else the jump
// table.
template <typename Item, typename Instr>
std::vector<assembler::ResultASI<Instr>>
standardSwitchTables(const SwitchHelpers<Item, Instr>& helpers, const common::Symbol& symbol,
                     const XSwitchData<compiler::Label>& data) {
  if (data._valueType)
    return switchValueTable(helpers, symbol, data);
  return switchJumpTable(helpers, symbol, data);
}

} // namespace vornale::translator::compiler::lowil
