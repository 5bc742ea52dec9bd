#pragma once
// Call-frame information: the frame state that a code generator attaches to
// each instruction (CFI), the rule that says where a register of the calling
// frame is found (RegisterRule), the dynamic adjustment of a stack
// (DynStackCFI) and the call-frame instructions of .debug_frame (DW_CFA, and
// CFA, an instruction list). Producers turn frame states into instruction
// lists and those into bytes; the debugger's frame reader decodes the bytes
// back into the same instructions and evaluates the same rules.
//
// Registers are values of a target's register enumeration; a register's
// ordinal is its DWARF register number, so maps keyed by register iterate in
// ascending DWARF number. All values are immutable: operations return new ones.

#include "common/exception.hpp"
#include "common/integer.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "file/dwarf/expression.hpp"
#include "object/stack_ident.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

using translator::compiler::cg::StackIdent;

// --- Register rules ---------------------------------------------------------

// The previous frame's value of the register is not available.
struct RR_Undefined {
  friend bool operator==(const RR_Undefined&, const RR_Undefined&) = default;
};
// The register still holds its previous value.
struct RR_SameValue {
  friend bool operator==(const RR_SameValue&, const RR_SameValue&) = default;
};
// The previous value is stored at CFA + n.
struct RR_Offset {
  common::Integer n;
  friend bool operator==(const RR_Offset&, const RR_Offset&) = default;
};
// The previous value is CFA + n itself.
struct RR_ValOffset {
  common::Integer n;
  friend bool operator==(const RR_ValOffset&, const RR_ValOffset&) = default;
};
// The previous value is held in that other register.
template <typename R> struct RR_Register {
  R reg;
  friend bool operator==(const RR_Register&, const RR_Register&) = default;
};
// The previous value is stored at the address the expression computes.
template <typename E> struct RR_Expr {
  E expr;
  friend bool operator==(const RR_Expr&, const RR_Expr&) = default;
};
// The previous value is the value the expression computes.
template <typename E> struct RR_ValExpr {
  E expr;
  friend bool operator==(const RR_ValExpr&, const RR_ValExpr&) = default;
};
// Saved in the register's slot of the frame's saved-registers area; the
// slot's place comes from the stack layout when the rule is encoded.
struct RR_SavedRegisters {
  friend bool operator==(const RR_SavedRegisters&, const RR_SavedRegisters&) = default;
};
// Saved x units from the start of the frame's return-address area.
struct RR_SavedReturn {
  std::int64_t x;
  friend bool operator==(const RR_SavedReturn&, const RR_SavedReturn&) = default;
};
// Saved at the start of the return-address area; the previous value is the
// stored value plus one.
struct RR_SavedReturnInc {
  friend bool operator==(const RR_SavedReturnInc&, const RR_SavedReturnInc&) = default;
};
// The previous value is the word stored at CFA + n, plus one.
struct RR_OffsetInc {
  common::Integer n;
  friend bool operator==(const RR_OffsetInc&, const RR_OffsetInc&) = default;
};

// The alternatives in the order of their numbers 0 to 10. The first seven
// are the rules of the DWARF standard; RR_SavedRegisters, RR_SavedReturn and
// RR_SavedReturnInc are stated against the producer's stack layout, and
// RR_OffsetInc is what the reader makes of DW_CFA_offset_extended_sf_inc.
template <typename R, typename E>
using RegisterRule =
    std::variant<RR_Undefined, RR_SameValue, RR_Offset, RR_ValOffset, RR_Register<R>, RR_Expr<E>,
                 RR_ValExpr<E>, RR_SavedRegisters, RR_SavedReturn, RR_SavedReturnInc, RR_OffsetInc>;

// The alternative's name, for messages.
template <typename R, typename E> std::string_view ruleName(const RegisterRule<R, E>& rule) {
  static constexpr std::string_view names[] = {
      "RR_Undefined",   "RR_SameValue",      "RR_Offset",   "RR_ValOffset",
      "RR_Register",    "RR_Expr",           "RR_ValExpr",  "RR_SavedRegisters",
      "RR_SavedReturn", "RR_SavedReturnInc", "RR_OffsetInc"};
  return names[rule.index()];
}

// --- Dynamic stack adjustments ----------------------------------------------

// The stack has moved by this many units of the frame layout's offsets.
struct DynStackCount {
  std::int64_t count;
  friend bool operator==(const DynStackCount&, const DynStackCount&) = default;
};
// The adjustment is not a constant: applied to the register on which the CFA
// is based, the function yields the DWARF expression that defines the CFA.
template <typename R, typename E> struct DynStackExprCFI { std::function<E(R)> expr; };

// How far one stack has moved beyond the frame's fixed layout.
template <typename R, typename E>
using DynStackCFI = std::variant<DynStackCount, DynStackExprCFI<R, E>>;

inline void showsPrec(std::string& out, int, const DynStackCount& d) {
  out += "dynamic stack CFI: ";
  out += std::to_string(d.count);
}
template <typename R, typename E>
void showsPrec(std::string& out, int, const DynStackExprCFI<R, E>&) {
  out += "dynamic stack CFI: DWARF expr";
}
template <typename R, typename E>
void showsPrec(std::string& out, int prec, const DynStackCFI<R, E>& d) {
  std::visit([&](const auto& x) { showsPrec(out, prec, x); }, d);
}

// --- Frame states -----------------------------------------------------------

// The frame state at one code position.
template <typename R, typename E> struct CFI {
  using Rules = std::map<R, RegisterRule<R, E>>;
  using DynamicOffsets = std::map<StackIdent, DynStackCFI<R, E>>;

  // The rule of every register that has one.
  Rules _registerRules;
  // The dynamic adjustment of each stack that has one.
  DynamicOffsets _dynamicOffset;
  // The frame-pointer register, when the frame has one.
  std::optional<R> _framePointer;

  const Rules& registerRules() const { return _registerRules; }
  CFI registerRules(Rules rules) const {
    CFI c = *this;
    c._registerRules = std::move(rules);
    return c;
  }
  const DynamicOffsets& dynamicOffset() const { return _dynamicOffset; }
  CFI dynamicOffset(DynamicOffsets offsets) const {
    CFI c = *this;
    c._dynamicOffset = std::move(offsets);
    return c;
  }
  const std::optional<R>& framePointer() const { return _framePointer; }
  CFI framePointer(std::optional<R> reg) const {
    CFI c = *this;
    c._framePointer = std::move(reg);
    return c;
  }
};

// No register rules, no dynamic adjustments, no frame pointer.
template <typename R, typename E> CFI<R, E> emptyCFI() { return {}; }

// The state with the stack's dynamic offset moved by delta (64-bit
// two's-complement). A stack without an entry stays without one; a stack
// whose adjustment is an expression cannot be moved (internal error).
template <typename R, typename E>
CFI<R, E> bumpStack(std::pair<StackIdent, std::int64_t> bump, const CFI<R, E>& state) {
  const auto it = state._dynamicOffset.find(bump.first);
  if (it == state._dynamicOffset.end())
    return state;
  const auto* n = std::get_if<DynStackCount>(&it->second);
  if (n == nullptr)
    common::internalError("bumpStack: the dynamic offset of " + common::show(bump.first) +
                          " is an expression");
  auto offsets = state._dynamicOffset;
  offsets.insert_or_assign(bump.first, DynStackCount{static_cast<std::int64_t>(
                                           static_cast<std::uint64_t>(n->count) +
                                           static_cast<std::uint64_t>(bump.second))});
  return state.dynamicOffset(std::move(offsets));
}

// --- Call-frame instructions ------------------------------------------------

// The next row starts at this address.
template <typename A> struct DW_CFA_set_loc {
  A address;
  friend bool operator==(const DW_CFA_set_loc&, const DW_CFA_set_loc&) = default;
};
// The next row starts delta code units further on (all four advance forms).
struct DW_CFA_advance_loc {
  std::int64_t delta;
  friend bool operator==(const DW_CFA_advance_loc&, const DW_CFA_advance_loc&) = default;
};
// CFA := reg + offset (offset written unsigned).
template <typename R> struct DW_CFA_def_cfa {
  R reg;
  common::Integer offset;
  friend bool operator==(const DW_CFA_def_cfa&, const DW_CFA_def_cfa&) = default;
};
// CFA := reg + offset (offset signed).
template <typename R> struct DW_CFA_def_cfa_sf {
  R reg;
  common::Integer offset;
  friend bool operator==(const DW_CFA_def_cfa_sf&, const DW_CFA_def_cfa_sf&) = default;
};
// The CFA rule keeps its offset, with a new register.
template <typename R> struct DW_CFA_def_cfa_register {
  R reg;
  friend bool operator==(const DW_CFA_def_cfa_register&, const DW_CFA_def_cfa_register&) = default;
};
// The CFA rule keeps its register, with a new offset (written unsigned).
struct DW_CFA_def_cfa_offset {
  common::Integer offset;
  friend bool operator==(const DW_CFA_def_cfa_offset&, const DW_CFA_def_cfa_offset&) = default;
};
// As DW_CFA_def_cfa_offset, signed.
struct DW_CFA_def_cfa_offset_sf {
  common::Integer offset;
  friend bool operator==(const DW_CFA_def_cfa_offset_sf&,
                         const DW_CFA_def_cfa_offset_sf&) = default;
};
// CFA := the value of the expression.
template <typename Ref> struct DW_CFA_def_cfa_expression {
  XDwarfExpr<Ref> expr;
  friend bool operator==(const DW_CFA_def_cfa_expression&,
                         const DW_CFA_def_cfa_expression&) = default;
};
template <typename R> struct DW_CFA_undefined {
  R reg;
  friend bool operator==(const DW_CFA_undefined&, const DW_CFA_undefined&) = default;
};
template <typename R> struct DW_CFA_same_value {
  R reg;
  friend bool operator==(const DW_CFA_same_value&, const DW_CFA_same_value&) = default;
};
// Rule RR_Offset (offset written unsigned; compact or extended form).
template <typename R> struct DW_CFA_offset {
  R reg;
  common::Integer offset;
  friend bool operator==(const DW_CFA_offset&, const DW_CFA_offset&) = default;
};
// Rule RR_Offset, signed offset.
template <typename R> struct DW_CFA_offset_extended_sf {
  R reg;
  common::Integer offset;
  friend bool operator==(const DW_CFA_offset_extended_sf&,
                         const DW_CFA_offset_extended_sf&) = default;
};
// Rule RR_ValOffset (offset written unsigned).
template <typename R> struct DW_CFA_val_offset {
  R reg;
  common::Integer offset;
  friend bool operator==(const DW_CFA_val_offset&, const DW_CFA_val_offset&) = default;
};
// Rule RR_ValOffset, signed offset.
template <typename R> struct DW_CFA_val_offset_sf {
  R reg;
  common::Integer offset;
  friend bool operator==(const DW_CFA_val_offset_sf&, const DW_CFA_val_offset_sf&) = default;
};
// Rule RR_Register of the second register for the first.
template <typename R> struct DW_CFA_register {
  R reg;
  R reg2;
  friend bool operator==(const DW_CFA_register&, const DW_CFA_register&) = default;
};
template <typename Ref, typename R> struct DW_CFA_expression {
  R reg;
  XDwarfExpr<Ref> expr;
  friend bool operator==(const DW_CFA_expression&, const DW_CFA_expression&) = default;
};
template <typename Ref, typename R> struct DW_CFA_val_expression {
  R reg;
  XDwarfExpr<Ref> expr;
  friend bool operator==(const DW_CFA_val_expression&, const DW_CFA_val_expression&) = default;
};
// The register's rule reverts to the initial one (both DWARF forms).
template <typename R> struct DW_CFA_restore {
  R reg;
  friend bool operator==(const DW_CFA_restore&, const DW_CFA_restore&) = default;
};
// Kept for readers; a restore is written as DW_CFA_restore.
template <typename R> struct DW_CFA_restore_extended {
  R reg;
  friend bool operator==(const DW_CFA_restore_extended&, const DW_CFA_restore_extended&) = default;
};
struct DW_CFA_remember_state {
  friend bool operator==(const DW_CFA_remember_state&, const DW_CFA_remember_state&) = default;
};
struct DW_CFA_restore_state {
  friend bool operator==(const DW_CFA_restore_state&, const DW_CFA_restore_state&) = default;
};
struct DW_CFA_nop {
  friend bool operator==(const DW_CFA_nop&, const DW_CFA_nop&) = default;
};
// The toolchain's own instruction: rule RR_OffsetInc, signed offset.
template <typename R> struct DW_CFA_offset_extended_sf_inc {
  R reg;
  common::Integer offset;
  friend bool operator==(const DW_CFA_offset_extended_sf_inc&,
                         const DW_CFA_offset_extended_sf_inc&) = default;
};

// One call-frame instruction; the alternatives in the order of their numbers
// 0 to 22. Offsets and deltas are carried unscaled.
template <typename Ref, typename R, typename A>
using DW_CFA =
    std::variant<DW_CFA_set_loc<A>, DW_CFA_advance_loc, DW_CFA_def_cfa<R>, DW_CFA_def_cfa_sf<R>,
                 DW_CFA_def_cfa_register<R>, DW_CFA_def_cfa_offset, DW_CFA_def_cfa_offset_sf,
                 DW_CFA_def_cfa_expression<Ref>, DW_CFA_undefined<R>, DW_CFA_same_value<R>,
                 DW_CFA_offset<R>, DW_CFA_offset_extended_sf<R>, DW_CFA_val_offset<R>,
                 DW_CFA_val_offset_sf<R>, DW_CFA_register<R>, DW_CFA_expression<Ref, R>,
                 DW_CFA_val_expression<Ref, R>, DW_CFA_restore<R>, DW_CFA_restore_extended<R>,
                 DW_CFA_remember_state, DW_CFA_restore_state, DW_CFA_nop,
                 DW_CFA_offset_extended_sf_inc<R>>;

// An instruction list in execution order.
template <typename Ref, typename R, typename A> struct CFA {
  std::vector<DW_CFA<Ref, R, A>> instructions;
  friend bool operator==(const CFA&, const CFA&) = default;
};

// The instruction with f applied to the address of DW_CFA_set_loc; every
// other instruction stays as it is, only its address type changes.
template <typename F, typename Ref, typename R, typename A>
auto mapAddress(F&& f, const DW_CFA<Ref, R, A>& instruction)
    -> DW_CFA<Ref, R, std::invoke_result_t<F&, const A&>> {
  using B = std::invoke_result_t<F&, const A&>;
  return std::visit(
      [&](const auto& x) -> DW_CFA<Ref, R, B> {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, DW_CFA_set_loc<A>>)
          return DW_CFA_set_loc<B>{f(x.address)};
        else
          return x;
      },
      instruction);
}

template <typename F, typename Ref, typename R, typename A>
auto mapAddress(F&& f, const CFA<Ref, R, A>& list)
    -> CFA<Ref, R, std::invoke_result_t<F&, const A&>> {
  CFA<Ref, R, std::invoke_result_t<F&, const A&>> out;
  out.instructions.reserve(list.instructions.size());
  for (const auto& i : list.instructions)
    out.instructions.push_back(mapAddress(f, i));
  return out;
}

// The instruction (or list) with the address b in every DW_CFA_set_loc.
template <typename B, typename Ref, typename R, typename A>
DW_CFA<Ref, R, B> replaceAddress(const B& b, const DW_CFA<Ref, R, A>& instruction) {
  return mapAddress([&](const A&) { return b; }, instruction);
}
template <typename B, typename Ref, typename R, typename A>
CFA<Ref, R, B> replaceAddress(const B& b, const CFA<Ref, R, A>& list) {
  return mapAddress([&](const A&) { return b; }, list);
}

} // namespace vornale::file::dwarf
