#pragma once
// The compiler configuration every pass of the back end reads (sizes,
// stacks, register model, rule tables, conventions, switch lowering,
// by-reference passing, library-call decisions, debug hooks), the target
// description it is built from, the small types declared beside them, the
// neutral hook values a description may use and the fixed library-call
// predicates and size rules.
//
// Both records take the code generator's traits T (cg_state.hpp) with
// these further names:
//   T::OperandPayload, T::NodeData, T::LeafKey, T::TerminalKey
//                          the rule language (cg/table.hpp)
//   T::CaseItem            what a switch expansion assembles
//   T::VariableIdent       the variable identity of the function bodies and
//                          trees that hooks are given
//   T::CpuState            the abstract processor state of `stepper` and of
//                          the value-context analysis
//   T::CombResource        the resources of breakout combinators
//   T::DwarfExpr           the DWARF expressions of debug locations and
//                          call-frame rules
//   T::InstrInfoArgument   the value newCompilerConfig hands to
//                          setupInstrInfo
// A target with fewer distinct types aliases them in its traits.
//
// Configuration fields that are values computed from the description are
// first-use values (common::Lazy); the query fields are functions. The
// record is immutable once built and shared as
// std::shared_ptr<const CompilerConfig<T>>.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "common/lazy.hpp"
#include "common/options/internal.hpp"
#include "common/options/qualifier.hpp"
#include "file/dwarf/cfi.hpp"
#include "object/alignment.hpp"
#include "object/assembler/as_config.hpp"
#include "object/expr/expr.hpp"
#include "object/rt_attr.hpp"
#include "object/stack_ident.hpp"
#include "translator/assembler/asi.hpp"
#include "translator/compiler/address_space.hpp"
#include "translator/compiler/cg/calling_convention_data.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/table.hpp"
#include "translator/compiler/cg_state.hpp"
#include "translator/compiler/ebk/instr_info.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/go/data.hpp"
#include "translator/compiler/il/breakout_combinator/data.hpp"
#include "translator/compiler/il/comparison.hpp"
#include "translator/compiler/il/intrinsic.hpp"
#include "translator/compiler/il/node_label.hpp"
#include "translator/compiler/il/translation_unit.hpp"
#include "translator/compiler/low_node.hpp"
#include "translator/compiler/lowil/branch.hpp"
#include "translator/compiler/lowil/switch_support.hpp"
#include "translator/compiler/placement.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/target_type_config.hpp"
#include "translator/compiler/type_layout.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {
struct Directive;
}

namespace vornale::translator::compiler {

template <typename T> struct CompilerConfig;

// --- Small types ------------------------------------------------------------------

// How outgoing call parameters are placed.
enum class ParamCallFrameStyle : std::uint8_t { PermanentCallFrame, StoreCallFrame, PushCallFrame };

// How a constant is loaded: as a constant of the type, or through a
// reference to a static variable of the type.
struct UseLoadConstWith {
  QualType type;
};
struct UseRefVarWith {
  QualType type;
};
using LoadConstWith = std::variant<UseLoadConstWith, UseRefVarWith>;

// Whether indexing scales pointers without a memory qualifier.
struct ScaleAddPtr {
  bool scales;
  friend bool operator==(const ScaleAddPtr&, const ScaleAddPtr&) = default;
};
inline constexpr ScaleAddPtr scaleAddPtr{true};
inline constexpr ScaleAddPtr noScaleAddPtr{false};

// Whether integer operations may be narrowed.
struct ShrinkIntSize {
  bool shrinks;
  friend bool operator==(const ShrinkIntSize&, const ShrinkIntSize&) = default;
};
inline constexpr ShrinkIntSize shrinkIntSize{true};
inline constexpr ShrinkIntSize noShrinkIntSize{false};

// The bound below which registers preserve values; none when they never do.
struct RegisterPreservingSize {
  std::optional<common::BitSize> size;
};
inline const RegisterPreservingSize notRegisterValuePreserving{};

// The function entry and exit code of a function being compiled.
template <typename T> using FunctionPrelude = std::function<PreludePair<T>(const CGFunction<T>&)>;

// The cost of a switch strategy for a value of a size in bits and a count;
// lower is better.
using StrategyCost =
    std::function<std::int64_t(common::options::SwitchStrategy, common::BitSize, std::int64_t)>;

// The classes a value of a class may be spilled to instead.
template <typename K> using SpillRegAlts = std::function<std::vector<K>(const K&)>;

// The reload step that a target's spill code produces.
template <typename T> using Fill = CGStep<T, void>;

// The names of the configuration's types over the traits.
template <typename T> struct ConfigTypes {
  using Options = typename T::Options;
  using Key = typename T::RegClassKey;
  using Reg = typename T::Register;
  using TReg = typename T::FrameRegister;
  using Cop = typename T::Operand;
  using Aop = typename T::OperandAddress;
  using AsmInstr = typename T::template Instruction<Aop>;
  using CodeInstr = typename T::template Instruction<Cop>;
  using Tree = TreeQT<TReg, typename T::VariableIdent>;
  using Body =
      Function<il::CFGQT<typename T::DebugContext, TReg, typename T::VariableIdent>,
               il::VariablesSSA, typename T::LibRoutine, typename T::LocationRegister, TReg>;
  using Unit = il::Unit<std::vector, typename T::DebugContext, typename T::VariableIdent,
                        typename T::LibRoutine, typename T::LocationRegister, TReg>;
  using ConfigPtr = std::shared_ptr<const CompilerConfig<T>>;
  // Names to the optional address and operand of each.
  using NameMap = std::map<std::string, std::pair<std::optional<expr::Expr>, Cop>>;
  using Upgrade =
      std::function<std::expected<std::pair<ConfigPtr, NameMap>, std::vector<std::string>>(
          const Unit&, const ConfigPtr&, const std::string& path)>;
  using TypeConfig = TargetTypeConfig<NoAnnotation>;
  // The target registers that an elementary part of an allocation register
  // occupies: the register model's target-register lookup.
  using TargetRegisters = std::function<std::vector<TReg>(const Reg&)>;
  using RegModel = std::shared_ptr<const cg::RegInfo<Key, Reg, Cop, TargetRegisters>>;
  using Convention = cg::cc::CallingConvention<Key, Reg, TReg>;
  using RegisterVariableClasses = std::function<std::vector<Key>(
      const std::optional<std::pair<Reg, std::int64_t>>&, common::BitSize, const Type&)>;
  using SmallShiftType = std::function<std::optional<QualType>(const Tree&, common::BitSize)>;
  using ExpandSwitch = std::function<std::vector<assembler::ResultASI<AsmInstr>>(
      const lowil::SwitchHelpers<typename T::CaseItem, AsmInstr>&, const std::string&,
      const XSwitchData<Label>&)>;
  using TargetSpill = std::function<CGStep<
      T, std::pair<Fill<T>, std::vector<std::pair<cg::StackRegionIdent, common::StorageSize>>>>(
      const Reg&, const cg::SpillLocation<Reg>&)>;
  using BackoffList = std::vector<std::pair<std::int64_t, Key>>;
  using RegvarBackoffTuning =
      std::optional<std::function<std::optional<std::pair<BackoffList, BackoffList>>(
          const BackoffList&, std::int64_t)>>;
  using AcceptDecrementCompare = std::optional<
      std::function<bool(const Options&, common::BitSize, std::int64_t, il::Comparison)>>;
  using RelocOperatorNarrow =
      std::function<std::optional<std::function<expr::Expr(const expr::Expr&)>>(common::BitSize,
                                                                                std::int64_t)>;
  using DataBuilder = std::function<AsmInstr(const std::vector<expr::Expr>&)>;
  using CustomDataDirective = std::function<
      std::optional<std::function<std::vector<AsmInstr>(const std::vector<expr::Expr>&)>>(
          const Options&, const TypeConfig&, const QualType&, common::BitSize,
          const std::function<std::optional<DataBuilder>(common::BitSize)>&)>;
  using RegisterRules = std::map<TReg, file::dwarf::RegisterRule<TReg, typename T::DwarfExpr>>;
};

// --- The configuration ------------------------------------------------------------

template <typename T> struct CompilerConfig {
  using C = ConfigTypes<T>;
  using Options = typename C::Options;
  using Tree = typename C::Tree;

  cg::StackConfiguration stackConfig;
  clang::Endian cendian;
  Alignment standardAlignment;
  // The alignment of the one stack that holds AutoArea.
  common::Lazy<Alignment> stackAlignment;
  std::optional<std::function<common::BitSize(common::options::Qualifier)>> stackReturnSize;
  Options ccoptions;
  common::Lazy<typename C::TypeConfig> targetTypeConfig;
  std::function<bool(common::BitSize)> acceptMulDiv;
  common::Lazy<Placement<typename C::AsmInstr>> placement;
  std::function<Alignment(const RecordInfos<QualType>&, const QualType&)> alignType;
  std::function<common::StorageSize(common::BitSize)> storageSizeOf;
  std::function<common::BitSize(common::StorageSize)> bitSize;
  // The label names the caller in the failure of a type without a size.
  std::function<common::StorageSize(std::string_view, const RecordInfos<QualType>&,
                                    const QualType&)>
      sizeOf;
  std::function<common::BitSize(std::string_view, const QualType&)> typeSize;
  std::function<common::BitSize(std::string_view, const QualType&)> typeSizeGrammar;
  std::function<std::optional<common::BitSize>(std::string_view, const QualType&)>
      typeSizeGrammarSafe;
  common::Lazy<std::vector<common::BitSize>> integerSizes;
  std::function<QualType(const QualType&)> normType;
  std::function<bool(const QualType&, common::BitSize)> acceptedIntToFloat;
  std::function<bool(const QualType&, const QualType&)> sameBitfieldUnit;
  typename C::RegisterVariableClasses registerVariableClasses;
  std::optional<common::BitSize> registerValuePreservingSize;
  std::function<AddressSpaceConversionDesc(const QualType&, const QualType&)>
      addressSpaceConversion;
  std::function<std::optional<QualType>(const QualType&, const QualType&)> sameMemorySpace;
  std::function<std::optional<common::options::Qualifier>(common::options::Qualifier)>
      derefAddressSpaceConversion;
  std::function<std::optional<LoadConstWith>(const QualType&)> loadConstAsRefStaticVar;
  std::function<bool(common::BitSize)> registerValuePreserving;
  typename C::SmallShiftType smallShiftType;
  common::Lazy<typename C::RegModel> regInfo;
  std::function<cg::RegClass<typename C::Key, typename C::Reg>(const typename C::Body&,
                                                               const typename C::Key&)>
      rcfun;
  std::function<cg::BursTables<T>(const typename C::Body&)> bursTables;
  common::Lazy<FunctionPrelude<T>> functionPrelude;
  std::pair<StrategyCost, std::function<expr::Expr(const expr::Expr&)>> switchStrategyCost;
  typename C::ExpandSwitch expandSwitch;
  common::Lazy<lowil::Branch<BranchTypesOf<T>>> branches;
  std::function<typename C::AsmInstr(const assembler::Directive&)> wrapper;
  std::function<std::optional<assembler::Directive>(const typename C::AsmInstr&)> unwrapper;
  std::vector<std::string> targetSymbols;
  common::Lazy<
      std::function<typename C::Convention(const QualType&, const std::optional<FunctionDecl>&)>>
      callingConvention;
  typename C::Upgrade callingConventionUpgrade;
  bool permanentCallFramep;
  bool storeCallFramep;
  std::function<typename C::Aop(const typename C::Cop&)> lowerOpAdr;
  std::function<typename C::Cop(const typename C::Aop&)> raiseOpAdr;
  std::function<std::vector<typename C::AsmInstr>(const std::optional<QualType>&, common::BitSize,
                                                  const std::vector<expr::Expr>&)>
      dataDirectiveSize;
  Alignment codeAlignment;
  common::Lazy<go::GOInfo<typename C::TReg>> goInfo;
  common::Lazy<ebk::InstrInfo<T>> instrInfo;
  lowil::InlineAssembler<T::template Instruction, typename T::Condition, typename C::Cop,
                         typename C::Aop>
      inlineAssembler;
  std::function<std::vector<RTAttr>(const std::set<std::string>&)> rtAttributes;
  std::function<typename T::CpuState(const std::vector<typename C::CodeInstr>&,
                                     const typename T::CpuState&)>
      stepper;
  typename C::TargetSpill targetSpill;
  SpillRegAlts<typename C::Key> spillRegAlts;
  common::StorageSize nativeSize;
  ShrinkIntSize shrinkIntegerSize;
  std::function<bool(common::BitSize)> useNegate;
  std::function<bool(common::StorageSize)> mayLoadWithWiderSizeThan;
  std::function<bool(common::BitSize, const Tree&)> acceptVolatileAsg;
  // By name.
  common::Lazy<std::map<std::string, il::Intrinsic<typename C::TReg>>> intrinsics;
  std::function<PassStyle(const QualType&, const std::optional<Tree>&)> byReference;
  std::function<Tree(const Tree&)> byReferenceBottomUp;
  ByReferenceExtra byReferenceExtra;
  bool usingByReference;
  std::optional<typename C::Key> framePointerVLA;
  common::BitSize naturalIntSize;
  common::Lazy<common::StorageSize> jmpbufSize;
  std::vector<std::pair<common::StorageSize, il::NodeLabel>> shortStackLimits;
  common::StorageSize stackFrameLimit;
  std::optional<il::BreakoutCombinator<typename C::TReg, typename T::CombResource>>
      mBreakoutCombinator;
  std::function<bool(const QualType&)> acceptIndexAddressing;
  std::function<bool(const QualType&, const Tree&)> acceptRegisterIndexAddressing;
  std::function<typename T::DwarfExpr(PassStyle, const typename T::LocationRegister&)>
      debugLocation;
  typename C::RegisterRules initialRegisterCFI;
  std::function<IsVariadic(const Type&)> variadicWithHidden;
  std::function<bool(const QualType&)> hiddenReturn;
  typename C::RegvarBackoffTuning regvarBackoffTuning;
  common::Lazy<std::optional<common::options::CodeModel>> activeCodeModel;
  common::Lazy<std::optional<common::options::DataModel>> activeDataModel;
  std::optional<std::int64_t> permittedStackGarbage;
  bool temporaryToGarbage;
  common::Lazy<std::vector<std::string>> predefined;
  std::function<bool(const Tree&)> implementByCCall;
  std::function<bool(const Tree&)> liftParameterTree;
  typename C::AcceptDecrementCompare acceptDecrementCompare;
  typename C::RelocOperatorNarrow relocOperatorNarrow;
};

// --- The target description --------------------------------------------------------

template <typename T> struct CompilerConfigSetup {
  using C = ConfigTypes<T>;
  using Options = typename C::Options;
  using Tree = typename C::Tree;
  using TypeConfig = typename C::TypeConfig;
  using ConfigPtr = typename C::ConfigPtr;

  std::function<TypeConfig(const Options&, NoAnnotation)> setupTargetTypeConfig;
  std::function<Placement<typename C::AsmInstr>(
      const Options&, const assembler::AsConfig<typename C::TReg>&, const TypeConfig&)>
      setupPlacement;
  cg::StackConfiguration setupStackConfig;
  Alignment setupStandardAlignment;
  std::optional<std::function<common::BitSize(common::options::Qualifier)>> setupStackReturnSize;
  common::StorageSize setupNativeSize;
  std::function<bool(common::StorageSize)> setupMayLoadWithWiderSizeThan;
  std::function<bool(common::BitSize, const Tree&)> setupAcceptVolatileAsg;
  ShrinkIntSize setupShrinkIntSize;
  std::function<bool(const Options&, common::BitSize)> setupUseNegate;
  typename C::RegisterVariableClasses setupRegisterVariableClasses;
  RegisterPreservingSize setupRegisterValuePreservingSize;
  std::function<typename C::RegModel(const Options&)> setupRegInfo;
  std::function<cg::BursTables<T>(const Options&, const typename C::Body&)> setupBursTables;
  typename C::ExpandSwitch setupExpandSwitch;
  std::function<lowil::Branch<BranchTypesOf<T>>(const Options&, const TypeConfig&)> setupBranches;
  std::vector<std::string> setupTargetSymbols;
  std::function<typename C::Convention(const Options&, const ConfigPtr&, const QualType&,
                                       const std::optional<FunctionDecl>&)>
      setupCallingConvention;
  std::function<typename C::Upgrade(const Options&)> setupCallingConventionUpgrade;
  ParamCallFrameStyle setupCallFrameStyle;
  std::function<FunctionPrelude<T>(const Options&, const ConfigPtr&)> setupFunctionPrelude;
  std::function<typename C::Aop(const typename C::Cop&)> setupLowerOpAdr;
  std::function<typename C::Cop(const typename C::Aop&)> setupRaiseOpAdr;
  std::function<typename T::CpuState(const Options&, const std::vector<typename C::CodeInstr>&,
                                     const typename T::CpuState&)>
      setupStepper;
  std::function<typename C::TargetSpill(const Options&)> setupTargetSpill;
  std::function<SpillRegAlts<typename C::Key>(const Options&)> setupSpillRegAlts;
  std::function<std::vector<il::Intrinsic<typename C::TReg>>(const Options&)> setupIntrinsics;
  std::pair<ByReference, ByReferenceExtra> setupByReferenceStyle;
  std::optional<typename C::Key> setupFramePointerVLA;
  std::pair<StrategyCost, std::function<expr::Expr(const expr::Expr&)>> setupSwitchStrategyCost;
  std::function<std::vector<RTAttr>(const Options&, const std::set<std::string>&)>
      setupRtAttributes;
  common::BitSize setupNaturalIntSize;
  std::function<common::StorageSize(const Options&)> setupJmpBufSize;
  std::vector<std::pair<common::StorageSize, il::NodeLabel>> setupShortStackLimits;
  common::StorageSize setupStackFrameLimit;
  std::optional<il::BreakoutCombinator<typename C::TReg, typename T::CombResource>>
      setupBreakoutCombinator;
  // The answer for pointers without a memory qualifier, and the memory
  // qualifiers that accept indexing.
  std::pair<ScaleAddPtr, std::vector<common::options::Qualifier>> setupIndexing;
  // The sizes in bits of the pointer and of the index.
  std::function<bool(common::BitSize, common::BitSize)> setupAcceptRegisterIndexAddressing;
  std::function<typename T::DwarfExpr(PassStyle, const typename T::LocationRegister&)>
      setupDebugLocation;
  typename C::RegisterRules setupInitialRegisterCFI;
  std::function<std::optional<QualType>(
      const std::function<common::options::Qualifier(const QualType&)>&, const QualType&,
      const QualType&)>
      setupSameMemorySpace;
  std::function<std::optional<common::options::Qualifier>(const Options&,
                                                          common::options::Qualifier)>
      setupDerefAddressSpaceConversion;
  std::function<std::optional<LoadConstWith>(const TypeConfig&, const QualType&)>
      setupLoadConstAsRefStaticVar;
  std::function<go::GOInfo<typename C::TReg>(const Options&)> setupGoInfo;
  std::function<ebk::InstrInfo<T>(const Options&, const TypeConfig&,
                                  const typename T::InstrInfoArgument&)>
      setupInstrInfo;
  lowil::InlineAssembler<T::template Instruction, typename T::Condition, typename C::Cop,
                         typename C::Aop>
      setupInlineAssembler;
  std::optional<typename C::SmallShiftType> setupSmallShiftType;
  typename C::RegvarBackoffTuning setupRegvarBackoffTuning;
  std::optional<std::function<common::options::CodeModel(const Options&)>> setupCodeModelFunction;
  std::optional<std::function<common::options::DataModel(const Options&)>> setupDataModelFunction;
  std::optional<std::int64_t> setupPermittedStackGarbage;
  bool setupTemporaryToGarbage;
  std::function<std::vector<std::string>(const Options&)> setupPredefined;
  std::function<bool(const Tree&)> setupImplementByCCall;
  std::function<bool(const Tree&)> setupLiftParameterTree;
  typename C::AcceptDecrementCompare setupAcceptDecrementCompare;
  typename C::CustomDataDirective setupCustomDataDirective;
  typename C::RelocOperatorNarrow setupRelocOperatorNarrow;
};

// --- Fixed rules --------------------------------------------------------------------

// Bits to bytes, rounded down; bytes to bits.
common::StorageSize storageSizeOf(common::BitSize bits);
common::BitSize bitSize(common::StorageSize bytes);

// Whether an integer of the size converts directly to the floating type:
// exactly for 32 and 64 bits. A type that is not floating is an internal
// failure naming acceptedIntToFloat.
bool acceptedIntToFloat(const QualType& type, common::BitSize size);

// Present unsigned char, whatever the tree and size.
std::optional<QualType> defaultSmallShiftType();

// The call-frame flags of a style.
bool permanentCallFrame(ParamCallFrameStyle style);
bool storeCallFrame(ParamCallFrameStyle style);

// Whether a value of the size stays in a register: below the bound, never
// without one.
bool registerValuePreserving(const RegisterPreservingSize& bound, common::BitSize size);

namespace compiler_config_detail {
bool floating(const QualType& type);
bool floating64(const QualType& type);

// Whether the tree's operation is a floating one done by a library call,
// with `isFloat` telling which floating types count.
template <typename F, typename R, typename V>
bool floatByCCall(const il::Tree<il::TreeAttribute<F, R, QualType, V>>& tree,
                  bool (*isFloat)(const QualType&)) {
  using A = il::TreeAttribute<F, R, QualType, V>;
  using il::NodeLabel;
  if (const auto* binary = std::get_if<il::Binary<A>>(&tree.node())) {
    switch (binary->label) {
    case NodeLabel::Add:
    case NodeLabel::Sub:
    case NodeLabel::Mul:
    case NodeLabel::Div: {
      const auto* qt = std::get_if<il::QT<QualType>>(&binary->attr);
      return qt && isFloat(qt->type);
    }
    case NodeLabel::Cmp:
      return std::holds_alternative<il::QTCC<QualType>>(binary->attr) &&
             isFloat(il::typeOf(il::attrOf(binary->left)));
    default: return false;
    }
  }
  if (const auto* unary = std::get_if<il::Unary<A>>(&tree.node());
      unary && unary->label == NodeLabel::Cast) {
    const auto* kind = std::get_if<il::QTKind<QualType>>(&unary->attr);
    return kind && (isFloat(kind->type) || isFloat(il::typeOf(il::attrOf(unary->child))));
  }
  return false;
}
} // namespace compiler_config_detail

// Whether the tree is a floating Add, Sub, Mul or Div, a Cast to or from a
// floating type, or a comparison of floating values: an operation done by a
// library call.
template <typename F, typename R, typename V>
bool implementFloatByCCall(const il::Tree<il::TreeAttribute<F, R, QualType, V>>& tree) {
  return compiler_config_detail::floatByCCall(tree, &compiler_config_detail::floating);
}
// The same for 64-bit floating types only.
template <typename F, typename R, typename V>
bool implementFloat64ByCCall(const il::Tree<il::TreeAttribute<F, R, QualType, V>>& tree) {
  return compiler_config_detail::floatByCCall(tree, &compiler_config_detail::floating64);
}

// --- Neutral hook values ------------------------------------------------------------

template <typename Tree> bool noLiftParameterTree(const Tree&) { return false; }

inline std::optional<std::function<expr::Expr(const expr::Expr&)>>
noRelocOperatorNarrow(common::BitSize, std::int64_t) {
  return std::nullopt;
}

template <typename Instr, typename Options, typename TypeConfig>
std::optional<std::function<std::vector<Instr>(const std::vector<expr::Expr>&)>>
noCustomDataDirective(
    const Options&, const TypeConfig&, const QualType&, common::BitSize,
    const std::function<
        std::optional<std::function<Instr(const std::vector<expr::Expr>&)>>(common::BitSize)>&) {
  return std::nullopt;
}

template <typename Options>
std::optional<common::options::Qualifier>
noDerefAddressSpaceConversion(const Options&, common::options::Qualifier) {
  return std::nullopt;
}

// Hands back the configuration it is given and no names; no input or output.
template <typename T>
typename ConfigTypes<T>::Upgrade noCallingConventionUpgrade(const typename T::Options&) {
  return [](const typename ConfigTypes<T>::Unit&, const typename ConfigTypes<T>::ConfigPtr& config,
            const std::string&) -> std::expected<std::pair<typename ConfigTypes<T>::ConfigPtr,
                                                           typename ConfigTypes<T>::NameMap>,
                                                 std::vector<std::string>> {
    return std::pair{config, typename ConfigTypes<T>::NameMap{}};
  };
}

template <typename TypeConfig>
std::optional<LoadConstWith> noLoadConstAsRefStaticVar(const TypeConfig&, const QualType&) {
  return std::nullopt;
}

inline bool noAcceptRegisterIndexAddressing(common::BitSize, common::BitSize) { return false; }

inline std::optional<QualType>
noPromoteMemorySpace(const std::function<common::options::Qualifier(const QualType&)>&,
                     const QualType&, const QualType&) {
  return std::nullopt;
}

// Spills to no other class.
template <typename K, typename Options> SpillRegAlts<K> noSpillRegAlts(const Options&) {
  return [](const K&) { return std::vector<K>{}; };
}

std::pair<ByReference, ByReferenceExtra> noByReference();

inline const std::pair<ScaleAddPtr, std::vector<common::options::Qualifier>> noFullIndexing{
    noScaleAddPtr, {}};

} // namespace vornale::translator::compiler

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::ParamCallFrameStyle> {
  static constexpr std::string_view typeName = "ParamCallFrameStyle";
  static constexpr std::array<std::string_view, 3> names = {"PermanentCallFrame", "StoreCallFrame",
                                                            "PushCallFrame"};
};
