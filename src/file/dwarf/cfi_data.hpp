#pragma once
// The call-frame information of a loaded program as the debugger holds it:
// the common information entries (CIE) and frame description entries (FDE)
// of .debug_frame gathered into one UnifiedCFI, and one row of the unwind
// table (RowCFI) with its rule for the canonical frame address (CFAValue).
//
// The entries are generic over the three types of the call-frame
// instructions (expression references, registers, DW_CFA_set_loc addresses);
// a row over the register type and the payload of its expression rules, the
// debugger's computed value. Registers order by their DWARF number. All
// records are immutable values: a replaced field gives a new record.

#include "common/address.hpp"
#include "file/dwarf/cfi.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

template <typename Ref, typename R, typename A> struct CIE {
  std::uint64_t codeFactor = 0;
  // Negative factors are common (-4 for a stack that grows downwards).
  std::int64_t dataFactor = 0;
  std::optional<R> returnAddressRegister;
  CFA<Ref, R, A> initialInstructions;
  friend bool operator==(const CIE&, const CIE&) = default;
};

template <typename Ref, typename R, typename A> struct FDE {
  // The key of the entry's CIE in UnifiedCFI::_cies.
  std::uint64_t ciePointer = 0;
  debugger::FullAddress startAddress;
  // The first address after the covered range, in the start's memory and bank.
  debugger::FullAddress endAddress;
  CFA<Ref, R, A> instructions;
  friend bool operator==(const FDE&, const FDE&) = default;
};

// All frame information of one program; the empty one has two empty maps.
template <typename Ref, typename R, typename A> struct UnifiedCFI {
  using CIEs = std::map<std::uint64_t, CIE<Ref, R, A>>;
  using FDEs = std::map<debugger::FullAddress, FDE<Ref, R, A>>;

  CIEs _cies;
  // Keyed by startAddress, in the order of full addresses.
  FDEs _fdes;

  const CIEs& cies() const { return _cies; }
  UnifiedCFI cies(CIEs v) const {
    UnifiedCFI u = *this;
    u._cies = std::move(v);
    return u;
  }
  const FDEs& fdes() const { return _fdes; }
  UnifiedCFI fdes(FDEs v) const {
    UnifiedCFI u = *this;
    u._fdes = std::move(v);
    return u;
  }
  friend bool operator==(const UnifiedCFI&, const UnifiedCFI&) = default;
};

// The CFA is this computed value.
template <typename V> struct CFA_Value { V value; };
// The CFA is the register's content plus the displacement.
template <typename R> struct CFA_RegDisp {
  R reg;
  std::int64_t displacement = 0;
};

template <typename R, typename V> using CFAValue = std::variant<CFA_Value<V>, CFA_RegDisp<R>>;

// One row of the unwind table; V is the payload of expression rules and the
// value of a CFA_Value rule.
template <typename R, typename V> struct RowCFI {
  using Rules = std::map<R, RegisterRule<R, V>>;

  // The rule of every register that has one from the frame information.
  Rules _rrules;
  // Absent while no instruction has defined it.
  std::optional<CFAValue<R, V>> _cfa;
  // The rule sets of DW_CFA_remember_state, most recent first; without CFA rules.
  std::vector<Rules> _rrstack;
  // The rules after the CIE's initial instructions, which DW_CFA_restore takes.
  Rules _rrInitial;

  const Rules& rrules() const { return _rrules; }
  RowCFI rrules(Rules v) const {
    RowCFI r = *this;
    r._rrules = std::move(v);
    return r;
  }
  const std::optional<CFAValue<R, V>>& cfa() const { return _cfa; }
  RowCFI cfa(std::optional<CFAValue<R, V>> v) const {
    RowCFI r = *this;
    r._cfa = std::move(v);
    return r;
  }
  const std::vector<Rules>& rrstack() const { return _rrstack; }
  RowCFI rrstack(std::vector<Rules> v) const {
    RowCFI r = *this;
    r._rrstack = std::move(v);
    return r;
  }
  const Rules& rrInitial() const { return _rrInitial; }
  RowCFI rrInitial(Rules v) const {
    RowCFI r = *this;
    r._rrInitial = std::move(v);
    return r;
  }
};

} // namespace vornale::file::dwarf
