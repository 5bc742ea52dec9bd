/*
 * Derives keys from two sources: the text of a qualifier name, looked up in a fixed table, and the
 * type of a leaf, visited by alternative. Sized numbers carry their own size into the key, while
 * bool and pointers go through the queries of a LeafKeyConfig, so those answers come from the
 * caller. A separate list names the operators that count as inherent, and the membership test is
 * built from that list. Names and types that have no key end in an internal error.
 */
#include "translator/compiler/cg/tree_language.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace vornale::translator::compiler::cg {

namespace tree_language_detail {

namespace {

using common::options::Qualifier;

struct MemoryKeyName {
  std::string_view name;
  Qualifier qualifier;
  // Tells the caller of memoryKeyQualifier whether to build a function key or a data key.
  bool isFunction;
};

// The memory and function qualifiers that rules name, by their names.
constexpr std::array<MemoryKeyName, 22> memoryKeyNames{{
    {"BankedFunction", Qualifier::BankedFunction, true},
    {"Chip", Qualifier::Chip, false},
    {"CompactFunction", Qualifier::CompactFunction, true},
    {"Data16", Qualifier::Data16, false},
    {"Data20", Qualifier::Data20, false},
    {"Data32", Qualifier::Data32, false},
    {"Far", Qualifier::Far, false},
    {"Far24", Qualifier::Far24, false},
    {"FarFlash", Qualifier::FarFlash, false},
    {"FarFunction", Qualifier::FarFunction, true},
    {"Flash", Qualifier::Flash, false},
    {"Huge", Qualifier::Huge, false},
    {"HugeFlash", Qualifier::HugeFlash, false},
    {"Near", Qualifier::Near, false},
    {"NearFunction", Qualifier::NearFunction, true},
    {"NonBankedFunction", Qualifier::NonBankedFunction, true},
    {"Plain", Qualifier::Plain, false},
    {"PlainFunction", Qualifier::PlainFunction, true},
    {"Tiny", Qualifier::Tiny, false},
    {"TinyFlash", Qualifier::TinyFlash, false},
    {"VRAM", Qualifier::VRAM, false},
    {"ZPage", Qualifier::ZPage, false},
}};

// Reports the failure under the name leafNodeKey, and the tests expect that exact text. Being
// noreturn, it lets the catch-all visitor below promise a Result without producing one.
[[noreturn]] void unmatchedLeafType() {
  nonExhaustive("Translator/Compiler/CG/TreeLanguage", "function leafNodeKey");
}

// The key of a pointer leaf by the pointee as written.
std::variant<SizeKey, MemoryKey, FunctionKey, Inherent> pointerLeafKey(const LeafKeyConfig& config,
                                                                       NodeLabel label,
                                                                       const QualType& type,
                                                                       const QualType& pointee) {
  // The operator is checked before the pointee, so RefStaticVar gives a MemoryKey even for a
  // pointer to a function, and RefFun gives a FunctionKey even for a pointer to data.
  switch (label) {
  case NodeLabel::RefStaticVar: return MemoryKey{config.qualifierKey(pointee)};
  case NodeLabel::RefFun: return FunctionKey{config.funQualifierKey(pointee)};
  // A constant is keyed by the size of the pointer itself, hence type and not pointee.
  case NodeLabel::LoadConst: return SizeKey{config.typeSizeGrammar("leaf p1", type)};
  default:
    // typePart sees through an alias, so a pointer to an alias of a function type counts as a
    // function pointer, yet the query still receives the alias as written.
    if (std::holds_alternative<FunType<NoAnnotation>>(typePart(pointee)))
      return FunctionKey{config.funQualifierKey(pointee)};
    return MemoryKey{config.qualifierKey(pointee)};
  }
}

} // namespace

// Matches the whole name with case and spaces significant: "Near" yields {Near, false}, while
// "near" is an internal error.
std::pair<Qualifier, bool> memoryKeyQualifier(std::string_view text) {
  const auto* found = std::find_if(memoryKeyNames.begin(), memoryKeyNames.end(),
                                   [&](const MemoryKeyName& entry) { return entry.name == text; });
  if (found == memoryKeyNames.end())
    common::internalError("unknown memkey: " + std::string(text));
  return {found->qualifier, found->isFunction};
}

std::string sizeName(common::BitSize size) { return std::to_string(size.unBitSize); }

std::variant<SizeKey, MemoryKey, FunctionKey, Inherent>
typeLeafKey(const LeafKeyConfig& config, NodeLabel label, const QualType& type) {
  using Result = std::variant<SizeKey, MemoryKey, FunctionKey, Inherent>;
  // The generic lambda takes structs, arrays, bare functions and whatever else has no overload of
  // its own; overload resolution prefers the exact non-template lambdas.
  return std::visit(common::overloaded{[](const Signed& t) -> Result { return SizeKey{t.size}; },
                                       [](const Unsigned& t) -> Result { return SizeKey{t.size}; },
                                       [](const Float& t) -> Result { return SizeKey{t.size}; },
                                       [](const Void&) -> Result { return Inherent{}; },
                                       [&](const Bool&) -> Result {
                                         return SizeKey{config.typeSize("leaf bool", type)};
                                       },
                                       [&](const Pointer<NoAnnotation>& t) -> Result {
                                         return pointerLeafKey(config, label, type, *t.pointee);
                                       },
                                       [](const auto&) -> Result { unmatchedLeafType(); }},
                    typePart(type));
}

} // namespace tree_language_detail

// The order is part of the result, since a test compares it as a list. The static vector lets
// callers keep the reference.
const std::vector<NodeLabel>& inherentLeafNodes() {
  static const std::vector<NodeLabel> labels{NodeLabel::Enter,
                                             NodeLabel::Exit,
                                             NodeLabel::Label,
                                             NodeLabel::Jump,
                                             NodeLabel::ParamNil,
                                             NodeLabel::CallParamNil,
                                             NodeLabel::StackCleanupSoft,
                                             NodeLabel::StackCleanupAll};
  return labels;
}

bool inherentLeafNode(NodeLabel label) {
  // Both iterators must come from one vector, which holds because inherentLeafNodes returns a
  // reference to its static list.
  static const std::set<NodeLabel> inherent(inherentLeafNodes().begin(), inherentLeafNodes().end());
  return inherent.contains(label);
}

} // namespace vornale::translator::compiler::cg
