#pragma once
// The back end's description of one function: its declaration with the
// parameters, the function being compiled with everything the middle and
// back end work out about it, the queries over both, and the styles in
// which values are passed to functions.
//
// Records are plain structs: a field is read as a member, and a `with…`
// function returns a copy with that one field replaced.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/loc.hpp"
#include "common/options/qualifier.hpp"
#include "object/rt_attr.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/debug_context.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/lexical_block.hpp"
#include "translator/compiler/il/single_assignment.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/type_compare.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {

struct Parameter {
  // Subject to the promotions of old-style declarations.
  bool _isKNRPromoted;
  QualType _paramType;
  friend bool operator==(const Parameter&, const Parameter&) = default;
};

struct FunctionDecl {
  std::string _funName;
  // Without its typedefs a pointer to, without its typedefs, a FunType.
  QualType _funType;
  std::vector<Parameter> _parameters;
  bool _externallyVisible;
  bool _isVariadic;
  bool _hasPrototype;
  bool _isMain;
  bool _isInlined;
  bool _inlineExternallyVisible;
  std::vector<Attribute> _funAttributes;
  common::Pos<> _declLocation;
  friend bool operator==(const FunctionDecl&, const FunctionDecl&) = default;
};

// The compiler's tree: functions named by their declarations, registers of
// type R, types qualified and variables of type V.
template <typename R, typename V>
using TreeQT = il::Tree<il::TreeAttribute<FunctionDecl, R, QualType, V>>;

// The function being compiled, over the types of its graph, its variable
// table, its run-time library entries, the registers variables live in and
// the registers of its frames and trees.
template <typename Graph, typename Vars, typename LibEntry, typename LocReg, typename FrameReg>
struct Function {
  FunctionDecl _funDecl;
  Graph _funCFG;
  Vars _functionVariables;
  // Once the function has been renamed to single assignment.
  std::optional<il::SSAIdRecord> _funSSAIdRecord;
  // In parameter order.
  std::vector<il::VarIdent> _funParamVars;
  // Where each incoming parameter arrives.
  il::VarIdentSSAMap<Location<LocReg>> _funInParamVars;
  common::Pos<> _funLocation;
  std::optional<il::VarIdent> _hiddenParam;
  il::VarIdentMap<il::VLA> _funVLAs;
  // VLA storage is released at the exit.
  bool _funExitVLAs;
  // The dimension expressions of each VLA, in dimension order.
  il::VarIdentMap<std::vector<TreeQT<FrameReg, il::VarIdent>>> _funDimensionVLAs;
  std::set<LibEntry> _extraLibEntries;
  std::vector<RTAttr> _extraRTAttrs;
  std::map<il::LexicalBlockIdent, il::LexicalBlock, LexicalBlockOrder> _lexicalBlocks;
  // Where every single-assignment variable lives.
  il::VarIdentSSAMap<Location<LocReg>> _allFunctionVarsLocations;
  // Once laid out.
  std::optional<cg::StackFrames<FrameReg>> _functionStackFrames;
  bool _functionUsingVLA;
};

// --- Replacing one field -------------------------------------------------------

// `with` + Name: the record with `field` replaced, for a plain record.
#define VORNALE_WITH_FIELD(Record, Name, field)                                                    \
  inline Record with##Name(Record record, decltype(Record::field) value) {                         \
    record.field = std::move(value);                                                               \
    return record;                                                                                 \
  }

VORNALE_WITH_FIELD(Parameter, IsKNRPromoted, _isKNRPromoted)
VORNALE_WITH_FIELD(Parameter, ParamType, _paramType)
VORNALE_WITH_FIELD(FunctionDecl, FunName, _funName)
VORNALE_WITH_FIELD(FunctionDecl, FunType, _funType)
VORNALE_WITH_FIELD(FunctionDecl, Parameters, _parameters)
VORNALE_WITH_FIELD(FunctionDecl, ExternallyVisible, _externallyVisible)
VORNALE_WITH_FIELD(FunctionDecl, IsVariadic, _isVariadic)
VORNALE_WITH_FIELD(FunctionDecl, HasPrototype, _hasPrototype)
VORNALE_WITH_FIELD(FunctionDecl, IsMain, _isMain)
VORNALE_WITH_FIELD(FunctionDecl, IsInlined, _isInlined)
VORNALE_WITH_FIELD(FunctionDecl, InlineExternallyVisible, _inlineExternallyVisible)
VORNALE_WITH_FIELD(FunctionDecl, FunAttributes, _funAttributes)
VORNALE_WITH_FIELD(FunctionDecl, DeclLocation, _declLocation)
#undef VORNALE_WITH_FIELD

// The same for the generic Function record.
#define VORNALE_WITH_FUNCTION_FIELD(Name, field)                                                   \
  template <typename G, typename V, typename L, typename LR, typename FR>                          \
  Function<G, V, L, LR, FR> with##Name(Function<G, V, L, LR, FR> function,                         \
                                       decltype(Function<G, V, L, LR, FR>::field) value) {         \
    function.field = std::move(value);                                                             \
    return function;                                                                               \
  }

VORNALE_WITH_FUNCTION_FIELD(FunDecl, _funDecl)
VORNALE_WITH_FUNCTION_FIELD(FunCFG, _funCFG)
VORNALE_WITH_FUNCTION_FIELD(FunctionVariables, _functionVariables)
VORNALE_WITH_FUNCTION_FIELD(FunSSAIdRecord, _funSSAIdRecord)
VORNALE_WITH_FUNCTION_FIELD(FunParamVars, _funParamVars)
VORNALE_WITH_FUNCTION_FIELD(FunInParamVars, _funInParamVars)
VORNALE_WITH_FUNCTION_FIELD(FunLocation, _funLocation)
VORNALE_WITH_FUNCTION_FIELD(HiddenParam, _hiddenParam)
VORNALE_WITH_FUNCTION_FIELD(FunVLAs, _funVLAs)
VORNALE_WITH_FUNCTION_FIELD(FunExitVLAs, _funExitVLAs)
VORNALE_WITH_FUNCTION_FIELD(FunDimensionVLAs, _funDimensionVLAs)
VORNALE_WITH_FUNCTION_FIELD(ExtraLibEntries, _extraLibEntries)
VORNALE_WITH_FUNCTION_FIELD(ExtraRTAttrs, _extraRTAttrs)
VORNALE_WITH_FUNCTION_FIELD(LexicalBlocks, _lexicalBlocks)
VORNALE_WITH_FUNCTION_FIELD(AllFunctionVarsLocations, _allFunctionVarsLocations)
VORNALE_WITH_FUNCTION_FIELD(FunctionStackFrames, _functionStackFrames)
VORNALE_WITH_FUNCTION_FIELD(FunctionUsingVLA, _functionUsingVLA)
#undef VORNALE_WITH_FUNCTION_FIELD

// --- Queries -------------------------------------------------------------------

// The result type of the function type that `_funType` points to, typedefs
// looked through at both levels. Any other `_funType` breaks the
// declaration's invariant: an internal error.
QualType returnType(const FunctionDecl& decl);
// The return type cannot be replaced: always the internal error "return
// type not settable".
[[noreturn]] FunctionDecl withReturnType(FunctionDecl decl, QualType type);

// Whether the declaration carries Intrinsic.
bool intrinsic(const FunctionDecl& decl);

// The qualifier of the first AttrCallingConvention in the set's order.
std::optional<common::options::Qualifier>
functionCallingConvention(const std::set<Attribute>& attributes);

// The section of the declaration's first TextSectionAttr.
std::optional<std::string> functionCustomTextSection(const FunctionDecl& decl);

// The declaration's first Interrupt, AmigaInterrupt or KernalInterrupt.
std::optional<Attribute> attrInterrupt(const FunctionDecl& decl);

// Whether the function has VLA bookkeeping; `_functionUsingVLA` is not
// consulted.
template <typename G, typename V, typename L, typename LR, typename FR>
bool useVLA(const Function<G, V, L, LR, FR>& function) {
  return !function._funVLAs.empty();
}

namespace function_detail {
// Whether some node of the tree, the tree included, is a call.
template <typename A> bool callsInTree(const il::Tree<A>& root) {
  std::vector<const il::Tree<A>*> pending{&root};
  while (!pending.empty()) {
    const il::Tree<A>* tree = pending.back();
    pending.pop_back();
    if (il::matchCall(*tree))
      return true;
    il::forEachChild(*tree, [&](const il::Tree<A>& child) { pending.push_back(&child); });
  }
  return false;
}
} // namespace function_detail

// Whether a tree of the function's graph holds a call.
template <typename D, typename V, typename A, typename Vars, typename L, typename LR, typename FR>
bool hasFunctionCalls(
    const Function<GenCFG<il::Node<D, V, il::Tree<A>>>, Vars, L, LR, FR>& function) {
  return il::foldTrees([](const il::Tree<A>& tree,
                          bool found) { return found || function_detail::callsInTree(tree); },
                       false, function._funCFG);
}

// --- Passing styles ----------------------------------------------------------------

enum class PassStyle : std::uint8_t { ByValue, ByReference, ExemptByReference };

// "byValue", "byRef", "byRefExcempt", at every precedence.
void showsPrec(std::string& out, int prec, PassStyle style);

// A target's policy of passing by reference.
enum class ByReference : std::uint8_t { NoByReference, StandardByReferenceScalar64 };

struct ByReferenceExtra {
  // Whether a function pointer of the size is passed by reference.
  std::function<bool(common::BitSize)> functionPointerByReference;
};

// Passes no function pointer by reference.
extern const ByReferenceExtra noByReferenceExtra;

} // namespace vornale::translator::compiler

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::PassStyle> {
  static constexpr std::string_view typeName = "PassStyle";
  static constexpr std::array<std::string_view, 3> names = {"ByValue", "ByReference",
                                                            "ExemptByReference"};
  static constexpr bool textForm = false;
};

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::ByReference> {
  static constexpr std::string_view typeName = "ByReference";
  static constexpr std::array<std::string_view, 2> names = {"NoByReference",
                                                            "StandardByReferenceScalar64"};
  static constexpr bool textForm = false;
};
