#pragma once
// The call-frame row lookup: for a code address, the row of unwind rules in
// force there, found by running the CIE's initial instructions and then the
// FDE's instructions up to the address. Expression rules are evaluated while
// the instructions run, through the caller's evaluator and against the
// registers of the frame being unwound; nothing is cached between lookups.
//
// Bank-switched code puts equal address numbers in several banks, so an FDE
// serves only addresses of its own memory kind and bank: FDEs are indexed by
// memory kind and bank first, and within one FDE only address numbers are
// compared.

#include "common/address.hpp"
#include "common/integer.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/data.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/cfi_data.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/expression.hpp"

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

// The register's content in the frame being unwound.
template <typename R, typename V>
using CfiRegisterValue = std::function<std::expected<V, std::string>(const R&)>;
// Runs an expression from an initial stack (top first) to its value.
template <typename V>
using CfiEvaluator =
    std::function<std::expected<V, std::string>(const std::vector<V>&, const XDwarfExpr<RefDIE>&)>;

// An FDE start ordered by memory kind and bank before the address number.
struct BankedAddress {
  debugger::MemoryKind memory = debugger::MemoryKind::Code;
  std::optional<debugger::Bank> bank;
  std::uint64_t address = 0;
  friend auto operator<=>(const BankedAddress&, const BankedAddress&) = default;
};

inline BankedAddress bankedAddress(const debugger::FullAddress& a) {
  return {a._memory, a._bank, a._address._unAddress};
}

// The FDEs of a table by banked start; the pointers stay valid while the
// table lives.
template <typename R>
using FdeIndex = std::map<BankedAddress, const FDE<CfiEntryRef, R, debugger::FullAddress>*>;

template <typename R>
FdeIndex<R> fdeIndex(const UnifiedCFI<CfiEntryRef, R, debugger::FullAddress>& table) {
  FdeIndex<R> index;
  for (const auto& [start, fde] : table._fdes)
    index.emplace(bankedAddress(start), &fde);
  return index;
}

namespace cfi_use_detail {

template <typename R> using Instructions = CFA<CfiEntryRef, R, debugger::FullAddress>;

// An operand reduced modulo 2^64 to a signed displacement.
inline std::int64_t displacement(const common::Integer& n) { return common::lowInt64(n); }

// One run of the instructions from a location and a row; it stops at the
// first location change that passes the target address.
template <typename R, typename V> class Walk {
public:
  using Row = RowCFI<R, V>;
  using Stop = std::pair<debugger::FullAddress, Row>;

  Walk(std::uint64_t codeFactor, std::int64_t dataFactor, const debugger::FullAddress& target,
       const CfiRegisterValue<R, V>& registerValue, const CfiEvaluator<V>& evaluate)
      : codeFactor_(codeFactor), dataFactor_(dataFactor), target_(target),
        registerValue_(registerValue), evaluate_(evaluate) {}

  std::expected<Stop, std::string> go(debugger::FullAddress location, Row row,
                                      const Instructions<R>& instructions) const {
    for (const auto& instruction : instructions.instructions) {
      std::optional<debugger::FullAddress> next;
      std::expected<void, std::string> applied;
      std::visit(common::overloaded{
                     [&](const DW_CFA_set_loc<debugger::FullAddress>& i) { next = i.address; },
                     [&](const DW_CFA_advance_loc& i) {
                       debugger::FullAddress moved = location;
                       moved._address._unAddress +=
                           static_cast<std::uint64_t>(i.delta) * codeFactor_;
                       next = moved;
                     },
                     [&](const auto& i) { applied = apply(row, i); },
                 },
                 instruction);
      if (!applied)
        return std::unexpected(std::move(applied.error()));
      if (next) {
        if (target_._address._unAddress < next->_address._unAddress)
          return Stop{*next, std::move(row)};
        location = *next;
      }
    }
    return Stop{location, std::move(row)};
  }

private:
  using Step = std::expected<void, std::string>;
  using Rule = RegisterRule<R, V>;

  common::Integer scaled(const common::Integer& n) const {
    return n * common::Integer(static_cast<long>(dataFactor_));
  }

  static Step set(Row& row, const R& r, Rule rule) {
    row._rrules.insert_or_assign(r, std::move(rule));
    return {};
  }

  static Step restore(Row& row, const R& r) {
    if (const auto initial = row._rrInitial.find(r); initial != row._rrInitial.end())
      row._rrules.insert_or_assign(r, initial->second);
    else
      row._rrules.erase(r);
    return {};
  }

  static Step setCfaRegister(Row& row, const R& r) {
    if (row._cfa)
      if (auto* rule = std::get_if<CFA_RegDisp<R>>(&*row._cfa))
        rule->reg = r;
    return {};
  }

  static Step setCfaDisplacement(Row& row, std::int64_t d) {
    if (row._cfa)
      if (auto* rule = std::get_if<CFA_RegDisp<R>>(&*row._cfa))
        rule->displacement = d;
    return {};
  }

  std::expected<V, std::string> evaluate(const std::vector<V>& initial,
                                         const XDwarfExpr<CfiEntryRef>& expression) const {
    const auto usable = cfiExprForUse(expression);
    if (!usable)
      return std::unexpected(usable.error());
    return evaluate_(initial, *usable);
  }

  // The value of the CFA rule in force, for an expression rule's stack.
  std::expected<V, std::string> cfaValue(const Row& row) const {
    if (!row._cfa)
      return std::unexpected("CFI no known CFA");
    if (const auto* value = std::get_if<CFA_Value<V>>(&*row._cfa))
      return value->value;
    const auto& rule = std::get<CFA_RegDisp<R>>(*row._cfa);
    const auto content = registerValue_(rule.reg);
    if (!content)
      return std::unexpected(content.error());
    auto sum = debugger::expression::addToValue(*content, rule.displacement);
    if (!sum)
      return std::unexpected("CFI CFA register holds a record value");
    return std::move(*sum);
  }

  std::expected<V, std::string> expressionRule(const Row& row,
                                               const XDwarfExpr<CfiEntryRef>& expression) const {
    const auto cfa = cfaValue(row);
    if (!cfa)
      return std::unexpected(cfa.error());
    return evaluate({*cfa}, expression);
  }

  Step apply(Row& row, const DW_CFA_def_cfa<R>& i) const {
    row._cfa = CFA_RegDisp<R>{i.reg, displacement(i.offset)};
    return {};
  }
  Step apply(Row& row, const DW_CFA_def_cfa_sf<R>& i) const {
    row._cfa = CFA_RegDisp<R>{i.reg, displacement(scaled(i.offset))};
    return {};
  }
  Step apply(Row& row, const DW_CFA_def_cfa_register<R>& i) const {
    return setCfaRegister(row, i.reg);
  }
  Step apply(Row& row, const DW_CFA_def_cfa_offset& i) const {
    return setCfaDisplacement(row, displacement(i.offset));
  }
  Step apply(Row& row, const DW_CFA_def_cfa_offset_sf& i) const {
    return setCfaDisplacement(row, displacement(scaled(i.offset)));
  }
  Step apply(Row& row, const DW_CFA_def_cfa_expression<CfiEntryRef>& i) const {
    auto value = evaluate({}, i.expr);
    if (!value)
      return std::unexpected(std::move(value.error()));
    row._cfa = CFA_Value<V>{std::move(*value)};
    return {};
  }
  Step apply(Row& row, const DW_CFA_undefined<R>& i) const {
    return set(row, i.reg, RR_Undefined{});
  }
  Step apply(Row& row, const DW_CFA_same_value<R>& i) const {
    return set(row, i.reg, RR_SameValue{});
  }
  Step apply(Row& row, const DW_CFA_offset<R>& i) const {
    return set(row, i.reg, RR_Offset{scaled(i.offset)});
  }
  Step apply(Row& row, const DW_CFA_offset_extended_sf<R>& i) const {
    return set(row, i.reg, RR_Offset{scaled(i.offset)});
  }
  Step apply(Row& row, const DW_CFA_val_offset<R>& i) const {
    return set(row, i.reg, RR_ValOffset{scaled(i.offset)});
  }
  Step apply(Row& row, const DW_CFA_val_offset_sf<R>& i) const {
    return set(row, i.reg, RR_ValOffset{scaled(i.offset)});
  }
  Step apply(Row& row, const DW_CFA_register<R>& i) const {
    return set(row, i.reg, RR_Register<R>{i.reg2});
  }
  Step apply(Row& row, const DW_CFA_expression<CfiEntryRef, R>& i) const {
    auto value = expressionRule(row, i.expr);
    if (!value)
      return std::unexpected(std::move(value.error()));
    return set(row, i.reg, RR_Expr<V>{std::move(*value)});
  }
  Step apply(Row& row, const DW_CFA_val_expression<CfiEntryRef, R>& i) const {
    auto value = expressionRule(row, i.expr);
    if (!value)
      return std::unexpected(std::move(value.error()));
    return set(row, i.reg, RR_ValExpr<V>{std::move(*value)});
  }
  Step apply(Row& row, const DW_CFA_restore<R>& i) const { return restore(row, i.reg); }
  Step apply(Row& row, const DW_CFA_restore_extended<R>& i) const { return restore(row, i.reg); }
  Step apply(Row& row, const DW_CFA_remember_state&) const {
    row._rrstack.insert(row._rrstack.begin(), row._rrules);
    return {};
  }
  Step apply(Row& row, const DW_CFA_restore_state&) const {
    if (row._rrstack.empty())
      return std::unexpected("CFI empty stack on restore_state");
    row._rrules = std::move(row._rrstack.front());
    row._rrstack.erase(row._rrstack.begin());
    return {};
  }
  Step apply(Row&, const DW_CFA_nop&) const { return {}; }
  Step apply(Row& row, const DW_CFA_offset_extended_sf_inc<R>& i) const {
    return set(row, i.reg, RR_OffsetInc{scaled(i.offset)});
  }

  std::uint64_t codeFactor_;
  std::int64_t dataFactor_;
  const debugger::FullAddress& target_;
  const CfiRegisterValue<R, V>& registerValue_;
  const CfiEvaluator<V>& evaluate_;
};

} // namespace cfi_use_detail

// The FDE with the greatest start not above the address among those of the
// address's memory kind and bank, or none.
template <typename R>
const FDE<CfiEntryRef, R, debugger::FullAddress>* selectFDE(const FdeIndex<R>& index,
                                                            const debugger::FullAddress& at) {
  const BankedAddress key = bankedAddress(at);
  auto above = index.upper_bound(key);
  if (above == index.begin())
    return nullptr;
  const auto& [start, fde] = *std::prev(above);
  if (start.memory != key.memory || start.bank != key.bank)
    return nullptr;
  return fde;
}

// The row in force at the address: none when no FDE of the address's memory
// kind and bank covers it or its CIE pointer names no CIE; past the last
// location change inside the FDE, the last row. The first failure of an
// instruction, of registerValue or of the evaluator is the result.
template <typename R, typename V>
std::expected<std::optional<RowCFI<R, V>>, std::string>
lookupCIE(const UnifiedCFI<CfiEntryRef, R, debugger::FullAddress>& table, const FdeIndex<R>& index,
          const CfiRegisterValue<R, V>& registerValue, const CfiEvaluator<V>& evaluate,
          const debugger::FullAddress& at) {
  using Out = std::optional<RowCFI<R, V>>;
  const auto* fde = selectFDE(index, at);
  if (fde == nullptr)
    return Out();
  const auto cie = table._cies.find(fde->ciePointer);
  if (cie == table._cies.end())
    return Out();
  if (at._address._unAddress >= fde->endAddress._address._unAddress)
    return Out();
  const cfi_use_detail::Walk<R, V> walk(cie->second.codeFactor, cie->second.dataFactor, at,
                                        registerValue, evaluate);
  auto initial = walk.go(fde->startAddress, RowCFI<R, V>{}, cie->second.initialInstructions);
  if (!initial)
    return std::unexpected(std::move(initial.error()));
  RowCFI<R, V> row = std::move(initial->second);
  row._rrInitial = row._rrules;
  auto final = walk.go(fde->startAddress, std::move(row), fde->instructions);
  if (!final)
    return std::unexpected(std::move(final.error()));
  return Out(std::move(final->second));
}

} // namespace vornale::file::dwarf
