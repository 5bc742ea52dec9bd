#pragma once
// What the parts of the value display share within one showValue call: the
// context every scalar of the call is shown in, the dispatch over the
// value's alternatives, the strings of character pointers and the walk
// through records and arrays.

#include "common/lazy.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/support.hpp"
#include "translator/compiler/type_layout.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {

// Built once per showValue call and shared by the value and every leaf of
// it; each part is computed on its first need. The config and the display
// outlive the call.
struct DisplayContext {
  const target::DebuggerConfig* config;
  const kernel::interaction::VariableDisplay* display;
  common::Lazy<TypeLookup> typeLookup;
  // The evaluator's value operations, else the display's.
  common::Lazy<ValueAssembleModule> assembler;
  // The evaluator's memory reader; none without an evaluator or a core.
  common::Lazy<std::optional<ReadMemory>> readMemory;
  // The member layout of a record type of the loaded program; nothing for
  // any other type.
  std::function<std::optional<translator::compiler::RecordLayout<DQT>>(const DQT&)> layoutOf;
};

DisplayContext displayContext(const target::DebuggerConfig& config,
                              const std::optional<EvaluatorModule>& evaluator,
                              const kernel::interaction::VariableDisplay& display);

// The dispatch of showValue within the context.
NutShownValue showWithin(const DisplayContext& context, const NutValue& value);

// The bytes of a character element when the type is a character type: a
// `char`, `signed char`, `unsigned char` or `wchar_t` integer, through its
// typedefs; nothing for every other type.
std::optional<std::uint64_t> charElementSize(const DisplayContext& context, const DQT& type);

// The quoted string of elements of that size at the address, as one read
// of the memory reader finds it; nothing without a reader, when the read
// fails or when the element size is 0.
std::optional<std::string> stringAt(const DisplayContext& context, const FullAddress& address,
                                    std::uint64_t elementSize);

// A record, union or array from its units in target memory order, member
// by member or element by element.
NutShownValue showAggregate(const DisplayContext& context, const DQT& type,
                            const std::vector<std::uint64_t>& units);

} // namespace vornale::debugger::expression
