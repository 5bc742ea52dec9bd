#pragma once
// Helpers for the register allocator's tests: graphs from node lists and
// register descriptions with a class emptied of its registers, which no
// target's class definitions can give.

#include "common/lazy.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_info.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace vornale::translator::compiler::cg::ra::test_support {

// Each node under its identity.
template <typename K, typename R> Graph<K, R> graphOf(const std::vector<Node<K, R>>& nodes) {
  Graph<K, R> g;
  for (const auto& n : nodes)
    g = g.insert(n.nIdentity, n);
  return g;
}

// The description with the class `emptied` holding no register.
template <typename K, typename R>
std::shared_ptr<const RegInfo<K, R>> withEmptyClass(const RegInfo<K, R>& info, K emptied) {
  using Class = RegClass<K, R>;
  auto empty = std::make_shared<Class>(info.rircfun.get()(emptied));
  empty->rcRegList = {};
  empty->rcLength = 0;
  auto custom = std::make_shared<RegInfo<K, R>>(info);
  custom->rircfun =
      common::Lazy<std::function<const Class&(const K&)>>([classes = info.rircfun, empty, emptied] {
        return std::function<const Class&(const K&)>(
            [classes, empty, emptied](const K& k) -> const Class& {
              return k == emptied ? *empty : classes.get()(k);
            });
      });
  return custom;
}

} // namespace vornale::translator::compiler::cg::ra::test_support
