#pragma once
// How a tool binds the generic assembler to its target: the target
// functions of each code variant with their default code alignment, the
// choice of target record and variant from the options, the disassembly
// context, the preprocessor arguments and the predefined symbols.

#include "common/symbol.hpp"
#include "object/alignment.hpp"
#include "translator/assembler/environment.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

// Generic over the options, the target record, the target functions and
// the disassembly context of the target.
template <typename Options, typename Record, typename Functions, typename DisasmContext>
struct AssemblerSetup {
  std::map<std::int64_t, std::pair<Alignment, std::function<Functions(const Record&)>>> asmfunss;
  std::function<std::pair<Record, std::int64_t>(const Options&)> trec;
  std::function<DisasmContext(const Options&)> disasmContext;
  std::vector<std::string> ppOptions;
  std::function<std::vector<std::pair<common::Symbol, SymbolValue>>(const Options&)>
      predefinedSymbols;
};

// The code variants of a run: key to (default code alignment, target
// functions).
template <typename Functions>
using CodeKeyMap = std::map<std::int64_t, std::pair<Alignment, Functions>>;

// The setup's builders applied to the record that the options select, and
// the selected key.
template <typename Options, typename Record, typename Functions, typename DisasmContext>
std::pair<CodeKeyMap<Functions>, std::int64_t>
assemblerFunctions(const Options& options,
                   const AssemblerSetup<Options, Record, Functions, DisasmContext>& setup) {
  const auto [record, key] = setup.trec(options);
  CodeKeyMap<Functions> map;
  for (const auto& [k, entry] : setup.asmfunss)
    map.emplace(k, std::pair{entry.first, entry.second(record)});
  return {std::move(map), key};
}

// The form that `asmfunss` and the key take for a tool with one set of
// target functions: the single key 0.
template <typename Builder>
std::pair<std::map<std::int64_t, std::pair<Alignment, Builder>>, std::int64_t>
wrapTargetFunctions(Alignment alignment, Builder builder) {
  std::map<std::int64_t, std::pair<Alignment, Builder>> map;
  map.emplace(0, std::pair{alignment, std::move(builder)});
  return {std::move(map), 0};
}

} // namespace vornale::translator::assembler
