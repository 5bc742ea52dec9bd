#pragma once
// The read/replace accessor pair of a record field: `name()` gives the
// field, `name(v)` a copy of the record with only that field replaced.
// Records whose fields are `_name` declare one pair per field with
// VORNALE_FIELD_ACCESSOR(Record, name, _name) inside their body.

#include <utility>

namespace vornale::translator::compiler::field_accessor_detail {
template <typename S, typename F> S replaced(const S& record, F S::*member, F value) {
  S copy = record;
  copy.*member = std::move(value);
  return copy;
}
} // namespace vornale::translator::compiler::field_accessor_detail

#define VORNALE_FIELD_ACCESSOR(Record, name, field)                                                \
  const auto& name() const { return field; }                                                       \
  Record name(decltype(field) value) const {                                                       \
    return ::vornale::translator::compiler::field_accessor_detail::replaced(*this, &Record::field, \
                                                                            std::move(value));     \
  }
