#pragma once
// The cases of a C switch statement as code generation collects them: the
// default and break labels, the label of every case value, an optional
// table label, the switched value's type when the switch is to become a
// value table, and an optional replacement of the target's adjustment of
// the table's label expressions. Records are values: every operation
// returns a new record.
//
// The folder's name is a C++ keyword, so its modules stay in the
// namespace of the compiler.

#include "translator/compiler/type_compare.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::expr {
class Expr;
} // namespace vornale::translator::expr

namespace vornale::translator::compiler {

namespace switch_data_detail {
[[noreturn]] void noCaseFor(std::int64_t value);
} // namespace switch_data_detail

// Case values are signed: a value written as the largest unsigned 64-bit
// number is -1 and sorts before 0.
template <typename L> struct XSwitchData {
  std::optional<L> _explicitDefaultLabel;
  // Where control continues after the switch, and where unmatched values
  // go when there is no explicit default.
  L _breakLabel;
  // One label per case value; several values may share a label.
  std::map<std::int64_t, L> _cases;
  std::optional<L> _tableLabel;
  // Present when the table is to be a value table.
  std::optional<QualType> _valueType;
  // Replaces the target's adjustment of this switch's table labels.
  std::optional<std::function<expr::Expr(const expr::Expr&)>> _overrideLabelAdjust;

  // The stored adjustment takes no part: functions do not compare.
  friend bool operator==(const XSwitchData& a, const XSwitchData& b) {
    return a._explicitDefaultLabel == b._explicitDefaultLabel && a._breakLabel == b._breakLabel &&
           a._cases == b._cases && a._tableLabel == b._tableLabel && a._valueType == b._valueType;
  }
};

// No default, no cases, no table label, no value type, no adjustment.
template <typename L> XSwitchData<L> newSwitchData(L breakLabel) {
  return {std::nullopt, std::move(breakLabel), {}, std::nullopt, std::nullopt, std::nullopt};
}

// The record with `value` going to `label`, replacing an earlier label of
// that value.
template <typename L>
XSwitchData<L> addCaseLabel(L label, std::int64_t value, XSwitchData<L> data) {
  data._cases.insert_or_assign(value, std::move(label));
  return data;
}

// The label of a value that has a case; a value without one is an internal
// error (callers look up only the values they added).
template <typename L> const L& lookupCaseLabel(std::int64_t value, const XSwitchData<L>& data) {
  const auto it = data._cases.find(value);
  if (it == data._cases.end())
    switch_data_detail::noCaseFor(value);
  return it->second;
}

// The record with `label` as its explicit default, replacing an earlier
// one.
template <typename L> XSwitchData<L> addDefaultLabel(L label, XSwitchData<L> data) {
  data._explicitDefaultLabel = std::move(label);
  return data;
}

// The explicit default, else the break label.
template <typename L> const L& defaultLabel(const XSwitchData<L>& data) {
  return data._explicitDefaultLabel ? *data._explicitDefaultLabel : data._breakLabel;
}

// The lowest and the highest case value; nothing without cases.
template <typename L>
std::optional<std::pair<std::int64_t, std::int64_t>> switchRange(const XSwitchData<L>& data) {
  if (data._cases.empty())
    return std::nullopt;
  return std::pair{data._cases.begin()->first, data._cases.rbegin()->first};
}

// Every label the switch can reach: the default label, then the label of
// each case in ascending value order, repeats kept.
template <typename L> std::vector<L> switchLabels(const XSwitchData<L>& data) {
  std::vector<L> labels;
  labels.reserve(data._cases.size() + 1);
  labels.push_back(defaultLabel(data));
  for (const auto& [value, label] : data._cases)
    labels.push_back(label);
  return labels;
}

// The record with `f` applied to each of its labels (case values, value
// type and adjustment kept).
template <typename L, typename F>
auto mapLabels(F f, const XSwitchData<L>& data)
    -> XSwitchData<std::remove_cvref_t<std::invoke_result_t<F&, const L&>>> {
  using L2 = std::remove_cvref_t<std::invoke_result_t<F&, const L&>>;
  const auto mapOptional = [&](const std::optional<L>& l) -> std::optional<L2> {
    if (l)
      return f(*l);
    return std::nullopt;
  };
  std::map<std::int64_t, L2> cases;
  for (const auto& [value, label] : data._cases)
    cases.emplace_hint(cases.end(), value, f(label));
  return {mapOptional(data._explicitDefaultLabel), f(data._breakLabel), std::move(cases),
          mapOptional(data._tableLabel),           data._valueType,     data._overrideLabelAdjust};
}

// The record with every label replaced by `label`.
template <typename L, typename L2>
XSwitchData<L2> replaceLabels(const L2& label, const XSwitchData<L>& data) {
  return mapLabels([&label](const L&) { return label; }, data);
}

// "SwitchData" whatever the record holds.
template <typename L> void showsPrec(std::string& out, int, const XSwitchData<L>&) {
  out += "SwitchData";
}

} // namespace vornale::translator::compiler
