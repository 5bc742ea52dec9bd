#pragma once
// The records and helpers that the tests of the register-variable back-off
// share: variables whose options are texts, and results built from them.

#include "translator/compiler/cg/register_variable_backoff.hpp"
#include "translator/compiler/cg/register_variable_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_variable_test::backoff {

using type_test::expectInternalError;
using Options = std::vector<std::string>;
using State = IntMap<Options>;
using Record = RegVarLocations<std::string>;
using Result = BackOffResult<std::string>;
using Incoming = IntMap<std::pair<int, PairClass>>;
using AttemptRun = BackOffRun<PairClass, PairReg, std::string, std::string>;

inline const NeighbourFilter all = [](const IntSet& s) { return s; };

inline Record recordOf(State state, std::int64_t generation = 0) {
  return {std::move(state), generation};
}

inline AttemptRun runOf(const Scene& scene, const Record& record, Identities candidates) {
  return {scene.context(), record, std::equal_to<>{}, std::move(candidates)};
}

inline Result success(State state, std::int64_t generation, Identities ids) {
  return BackOffSuccess<std::string>{recordOf(std::move(state), generation), std::move(ids)};
}

// Every listed variable has the options [a, b].
inline State optionsFor(const Identities& keys) {
  State state;
  for (const std::int64_t k : keys)
    state = state.insert(k, {"a", "b"});
  return state;
}

} // namespace vornale::translator::compiler::cg::register_variable_test::backoff
