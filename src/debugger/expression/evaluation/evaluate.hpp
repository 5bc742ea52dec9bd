#pragma once
// The expression evaluator's value operations and shared values, over the
// Nut registers.
//
// The value assembler turns target bits and bytes into typed values and
// constant leaves of the typed trees and back, makes code and data
// addresses of values and fits integers to their C types; evaluation and
// value display share it. An evaluator derives a few values from its inputs
// once (the value assembler, the type system, the live view of the core,
// the int constants 0 and 1) and shares them among its operations; the
// DWARF expression evaluator reaches registers, memory, frame rows and
// types through callbacks built over them.
//
// The evaluator takes a typed tree to a value: a preparation pass from the
// top down (the operand of `sizeof expr` dropped, the operands of &&, || and
// ?: deferred, register assignments performed), then a reduction from the
// leaves up through an ordered table of equations, one node at a time.
//
// Records are built without any lookup or target access; what they need is
// computed on first use and kept, on whichever thread uses it first.

#include "common/address.hpp"
#include "common/clang/endian.hpp"
#include "common/lazy.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/expression/scope_variables.hpp"
#include "debugger/expression/support.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/expression/typing/program_types.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_tree.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/symbols/dwarf/expression_evaluate.hpp"
#include "debugger/target/core.hpp"
#include "file/dwarf/die.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/il/tree_node.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::expression {

using translator::clang::Endian;
using NutValue = Value<translator::target::nut::Reg, DQT>;

using ConstantLeaf = translator::compiler::il::Leaf<ExpressionAttribute>;

// The attribute of a leaf with the label, when the tree is such a leaf and
// carries that alternative.
template <typename Attr>
const Attr* leafAttribute(const ExpressionTree& tree, translator::compiler::il::NodeLabel label) {
  const auto* leaf = std::get_if<ConstantLeaf>(&tree.node());
  return leaf && leaf->label == label ? std::get_if<Attr>(&leaf->attr) : nullptr;
}

// The attribute of a variable leaf.
using VariableAttribute = translator::compiler::il::AttrVar<DQT, kernel::FoundObject>;

// A value as an address in one memory kind.
using AddressConverter = std::function<FullAddress(const NutValue&)>;

inline constexpr std::string_view noCoreMessage = "no core, expression cannot be evaluated now";

// Raises the internal error "Debugger/Expression/Evaluate: " + what.
[[noreturn]] void evaluateInternalError(std::string_view what);

// Whether lists in address order run most significant first: big-endian
// does, little-endian and unknown do not. The PDP order has no rule here
// and is an internal error.
bool mostSignificantFirst(Endian order);

// The bytes of a C object that memory units hold, in address order: each
// unit's low 8 bits. A unit may be wider (a data register holds 56 bits),
// and only its low byte belongs to the object; the value assembler joins
// units whole, as the frame information's saved registers need them.
std::vector<std::uint64_t> objectBytes(std::vector<std::uint64_t> units);

// Reverses a least-significant-first list for a big-endian byte order (the
// override when given, else the record's default), so that it runs in
// address order, and back.
class ByteOrderReversal {
public:
  explicit ByteOrderReversal(Endian defaultOrder) : defaultOrder_(defaultOrder) {}
  template <typename T>
  std::vector<T> operator()(std::optional<Endian> override, std::vector<T> list) const {
    if (reverses(override))
      std::reverse(list.begin(), list.end());
    return list;
  }
  bool reverses(std::optional<Endian> override) const {
    return mostSignificantFirst(override.value_or(defaultOrder_));
  }

private:
  Endian defaultOrder_;
};

// The value operations of one target description, one state of the debug
// information and one default byte order. Byte lists are in address order,
// one target unit (a ROM word, a RAM register) each. Raw bits are a signed
// 64-bit integer whose low bits hold an object's pattern. Copies share the
// type lookup.
struct ValueAssembleModule {
  // Joins units into one pattern, unit i at bit 8·i (least significant
  // first after the byte-order rule); units are not masked, only the first
  // eight count and nothing is sign-extended.
  std::function<std::int64_t(std::optional<Endian>, const std::vector<std::uint64_t>&)>
      combineValueBytes;
  // The count lowest bytes of the pattern, each -128 to 127, in address
  // order; beyond eight, the sign's bytes.
  std::function<std::vector<std::int64_t>(std::int64_t, std::optional<Endian>, std::int64_t)>
      splitValueBytes;
  AddressConverter toCodeAddress;
  AddressConverter toDataAddress;
  // The pattern as a value of the type: an integer fitted to the type
  // (`_Bool`, also through typedefs, 0 or 1), an address for a pointer, a
  // float or double for a 32- or 64-bit floating type; other types fail with
  // "unexpected value type: " and the type's text.
  std::function<std::expected<NutValue, std::string>(const DQT&, std::int64_t)> makeValue;
  // The same as a constant leaf: LoadConst for integers and pointers alike,
  // LoadFloat, LoadDouble.
  std::function<std::expected<ConstantLeaf, std::string>(const DQT&, std::int64_t)> newValue;
  // The integer cut to the type's size and, for a signed type, sign-extended
  // from its top bit.
  std::function<std::int64_t(const DQT&, std::int64_t)> normalizedValue;
  ByteOrderReversal beRev;
  common::Lazy<TypeLookup> typeLookup;
  // A constant leaf (LoadConst, LoadAddress, LoadFloat, LoadDouble,
  // LoadRecord) as a value of the leaf's type; a LoadConst of a pointer type
  // as an address. Any other tree is an internal error.
  std::function<NutValue(const ConstantLeaf&)> toValueConst;
  // For a pointer type, the converter that fits its pointee: code addresses
  // for pointers to functions, data addresses otherwise; none for other
  // types.
  std::function<std::optional<AddressConverter>(const DQT&)> addressMaker;
};

// A target's address constructor (memory kind, number, optional bank).
using CreateAddress = std::function<FullAddress(MemoryKind, std::uint64_t, std::optional<Bank>)>;
// Over the two fields of a target description that value operations use;
// the debug information is null when none is loaded.
ValueAssembleModule valueAssembler(CreateAddress createAddress,
                                   const MakeTargetTypeConfig& targetTypeConfig,
                                   const std::shared_ptr<const kernel::ProgramDebugInfo>& debugInfo,
                                   Endian endian);
// The same over type sizes already at hand.
ValueAssembleModule valueAssembler(CreateAddress createAddress, common::Lazy<TypeLookup> typeLookup,
                                   Endian endian);

// A value assembler with the int constants 0 and 1 as constant leaves of
// its making, each built on first use. Copies share them.
struct KeptAssembler {
  common::Lazy<ValueAssembleModule> module;
  common::Lazy<std::expected<ConstantLeaf, std::string>> intZero;
  common::Lazy<std::expected<ConstantLeaf, std::string>> intOne;
};

// The assembler over the program's types for the address constructor and
// the byte order. Every evaluation needs one, and one that is built anew
// costs a good part of a breakpoint check, so the program types keep the
// assembler of each constructor that is a plain function (only those can be
// told apart) and byte order.
KeptAssembler programValueAssembler(const ProgramTypes& program, const CreateAddress& createAddress,
                                    Endian endian);

// What one evaluator derives from its inputs, each at most once and on
// first need, and shares among its operations. Copies share them.
struct EvaluatorValues {
  // Null when no program with debug information is loaded.
  std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo;
  ScopeContext scope;
  // The target's byte order, for values without one of their own.
  Endian endian;
  common::Lazy<ValueAssembleModule> valueAssembleModule;
  common::Lazy<TargetTypeConfig> targetTypeConfig;
  common::Lazy<TypeSystem> typeSystem;
  // The program's record layouts, shared with the type checker.
  std::shared_ptr<RecordLayouts> recordLayouts;
  // The view of the core; absent without a view function or a core.
  common::Lazy<std::optional<frame::TargetView>> currentView;
  // The int constants 0 and 1 as constant leaves.
  common::Lazy<std::expected<ConstantLeaf, std::string>> intZero;
  common::Lazy<std::expected<ConstantLeaf, std::string>> intOne;
};

EvaluatorValues evaluatorValues(const target::DebuggerConfig& config, Endian endian,
                                std::optional<frame::ViewFunction> viewFunction,
                                std::optional<target::Core> core,
                                const EvalContext<translator::target::nut::Reg>& context);

// The view of the core, or noCoreMessage.
std::expected<std::reference_wrapper<const frame::TargetView>, std::string>
currentViewOrFailure(const EvaluatorValues& values);

using EvalContextDWARFNut = file::dwarf::EvalContextDWARF<translator::target::nut::Reg, DQT>;

// The entry of the function whose frame an expression is evaluated in,
// looked for only when it is asked for; a null one stands for none.
using FunctionEntry = std::function<std::optional<file::dwarf::XDIE<file::dwarf::RefDIE>>()>;

// The DWARF evaluator's callbacks for the function entry given and the byte
// order that memory reads combine units in (the evaluator's when none is
// given). Registers and memory are read through the view of the core; the
// row lookup runs at the scope's code address; types come from the debug
// information. Building it reads nothing of the target.
EvalContextDWARFNut evalContextDWARF(const EvaluatorValues& values, FunctionEntry func,
                                     std::optional<Endian> override);

// --- The evaluator ------------------------------------------------------------------

// What the variable-location code and the unwinder are handed for the
// target's registers: the register of a DWARF register number.
using RegisterOperations = file::dwarf::RegisterNumbering<translator::target::nut::Reg>;
// The text of a register in expressions shown in messages.
using ShowRegister = std::function<std::string(const translator::target::nut::Reg&)>;
using ReadMemory = decltype(frame::TargetView::readMemory);

// The operations of one evaluation context. Copies share the derived values;
// `evaluate` may run on several threads at once.
struct EvaluatorModule {
  // The value of a typed tree; the parsed expression it was built from is
  // shown in failures only.
  std::function<std::expected<NutValue, std::string>(
      const ParsedExpression<translator::target::nut::Reg>&, const ExpressionTree&)>
      evaluate;
  std::function<EvalContextDWARFNut(std::optional<file::dwarf::XDIE<file::dwarf::RefDIE>>,
                                    std::optional<Endian>)>
      evalContextDWARF;
  // The value of a visible variable, read from the target.
  std::function<std::expected<NutValue, std::string>(const ScopeVariable&)> variableValue;
  common::Lazy<ValueAssembleModule> valueAssembleModule;
  // The view's memory reader, or noCoreMessage.
  common::Lazy<std::expected<ReadMemory, std::string>> eReadMemory;
  // The variables visible at the context's scope; none without debug
  // information.
  std::function<std::vector<ScopeVariable>()> inContext;
};

EvaluatorModule evaluator(RegisterOperations registerOperations, ShowRegister showRegister,
                          const target::DebuggerConfig& config, Endian endian,
                          std::optional<frame::ViewFunction> viewFunction,
                          std::optional<target::Core> core,
                          const EvalContext<translator::target::nut::Reg>& context);

// evaluate of a new evaluator over the inputs.
std::expected<NutValue, std::string> evaluateExpression(
    RegisterOperations registerOperations, ShowRegister showRegister,
    const target::DebuggerConfig& config, Endian endian,
    std::optional<frame::ViewFunction> viewFunction, std::optional<target::Core> core,
    const EvalContext<translator::target::nut::Reg>& context,
    const ParsedExpression<translator::target::nut::Reg>& expression, const ExpressionTree& tree);

// A LoadAddress, LoadFloat, LoadDouble or LoadRecord leaf with its own
// attribute; LoadConst leaves are not counted.
bool isConstantLeaf(const ExpressionTree& tree);

// The value of a reduced tree: a variable leaf's address by
// `variableAddress`, a constant leaf's value; any other tree runs the
// fallback, which only then runs.
std::expected<NutValue, std::string>
reducedValue(const std::function<std::expected<NutValue, std::string>(const ExpressionTree&)>&
                 variableAddress,
             const ValueAssembleModule& values,
             const std::function<std::expected<NutValue, std::string>()>& fallback,
             const ExpressionTree& tree);

} // namespace vornale::debugger::expression
