#pragma once
// The two keyed accessors of the back end's maps whose keys are enumerable
// values, stored by the key's integer code (IntMap). `at` views the value
// under a key that may be absent: an update applies only where the key is
// present. `atOptional` views the optional value under a key: writing a value
// stores it, writing nothing removes the key.

#include "translator/compiler/int_map.hpp"

#include <cstdint>
#include <optional>
#include <utility>

namespace vornale::translator::compiler {

template <typename V> class ElementAccess {
public:
  ElementAccess(const IntMap<V>& map, std::int64_t key) : map_(map), key_(key) {}

  std::optional<V> get() const {
    const V* found = map_.find(key_);
    return found ? std::optional<V>(*found) : std::nullopt;
  }
  // The map with f applied to the value under the key; the map unchanged,
  // and f not applied, when the key is absent.
  template <typename F> [[nodiscard]] IntMap<V> over(F&& f) const {
    const V* found = map_.find(key_);
    return found ? map_.insert(key_, f(*found)) : map_;
  }

private:
  const IntMap<V>& map_;
  std::int64_t key_;
};

template <typename V> class OptionalElementAccess {
public:
  OptionalElementAccess(const IntMap<V>& map, std::int64_t key) : map_(map), key_(key) {}

  std::optional<V> get() const { return ElementAccess<V>(map_, key_).get(); }
  [[nodiscard]] IntMap<V> set(std::optional<V> value) const {
    if (value)
      return map_.insert(key_, std::move(*value));
    return map_.contains(key_) ? map_.erase(key_) : map_;
  }

private:
  const IntMap<V>& map_;
  std::int64_t key_;
};

template <typename V> ElementAccess<V> at(const IntMap<V>& map, std::int64_t key) {
  return {map, key};
}
template <typename V> OptionalElementAccess<V> atOptional(const IntMap<V>& map, std::int64_t key) {
  return {map, key};
}

} // namespace vornale::translator::compiler
