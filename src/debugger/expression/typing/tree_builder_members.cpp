#include "debugger/expression/typing/tree_builder_members.hpp"

#include "common/expression/operator.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "object/symbol.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_query.hpp"

#include <string>
#include <variant>

namespace vornale::debugger::expression {

namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using common::expression::Op;
using translator::target::nut::Reg;

// No program nests anonymous records deeper or holds more of them than
// this; a damaged file that makes a record its own anonymous member would
// otherwise be searched without end, and nesting is searched by recursion.
constexpr int anonymousNestingLimit = 256;
constexpr int anonymousRecordLimit = 4096;

// How a lookup failed: the object's own failure is passed on as it is, and
// only the other failures let an access try the other operator's reading.
struct LookupFailure {
  std::string message;
  bool objectFailed = false;
};

using LookupResult = std::expected<ExpressionTree, LookupFailure>;

std::string cannotAccessMember(const common::Symbol& sym) {
  return "cannot access member: " + translator::showSymbol(sym);
}

bool isRecordType(const DQT& type) {
  const DQT resolved = c::desugar(type);
  const auto& part = resolved.rawTypePart;
  return (std::holds_alternative<c::Struct>(part) || std::holds_alternative<c::Union>(part) ||
          std::holds_alternative<c::Class>(part)) &&
         std::holds_alternative<HasDIE>(resolved.rawAnnotation);
}

// The candidates of the wanted name at one nesting level of anonymous
// members, searching deeper levels as findAnonymousMembers describes.
// `searched` counts the anonymous records of the whole search.
std::vector<MemberCandidate> anonymousCandidates(const MemberSearch& search,
                                                 const MemberTrail& trail,
                                                 const MemberDescs& members, int depth,
                                                 int& searched) {
  std::vector<MemberCandidate> candidates;
  if (depth > anonymousNestingLimit)
    return candidates;
  for (const auto& [number, member] : members.fdrMap) {
    if (!isAnonymousMember(member) || searched >= anonymousRecordLimit)
      continue;
    ++searched;
    const DQT& type = member.fieldDefinition.fieldType;
    const auto layout = kernel::recordLayout(search.types, search.debugInfo, type);
    if (!layout)
      continue;
    const il::QTInt<DQT> access{type, number, false};
    // The old trail first, then this member's access beneath the top:
    // the chain reads from the top the member, then the anonymous members
    // from the innermost out.
    const MemberTrail extended = [trail, access](ExpressionTree tree) {
      return fatrail(access, trail(std::move(tree)));
    };
    const auto direct = findDirectMembers(search.wanted, layout->topLayout);
    if (direct.size() == 1) {
      candidates.push_back({extended, direct.front().first, direct.front().second});
      continue;
    }
    for (auto& inner :
         anonymousCandidates(search, extended, layout->topLayout, depth + 1, searched))
      candidates.push_back(std::move(inner));
  }
  return candidates;
}

ExpressionTree identityTrail(ExpressionTree tree) { return tree; }

// The "." reading's node builder: the access chain itself.
ExpressionTree accessChain(const DQT&, ExpressionTree access) { return access; }

// The member of the typed object. Kept out of line: a chain of accesses
// types each object first, and each level then costs the stack only the
// small frame of `lookup`.
[[gnu::noinline]] LookupResult memberOfObject(const TreeBuilderEnv& env,
                                              const MemberNodeBuilder& mk,
                                              const common::Symbol& sym, ExpressionTree object,
                                              const RecordTypeOf& recordType) {
  const auto failed = [&] { return std::unexpected(LookupFailure{cannotAccessMember(sym)}); };
  const std::optional<DQT> q = recordType(il::nodeType(object));
  if (!q || !isRecordType(*q) || !env.debugInfo())
    return failed();
  const kernel::ProgramDebugInfo& info = *env.debugInfo();
  const auto& layout = env.recordLayout(*q);
  if (!layout)
    return failed();
  const std::string wanted(sym.text());
  std::vector<MemberCandidate> candidates;
  for (auto& [number, desc] : findDirectMembers(wanted, layout->topLayout))
    candidates.push_back({identityTrail, number, std::move(desc)});
  for (auto& inner :
       findAnonymousMembers({env.typeSystem(), info, wanted}, identityTrail, layout->topLayout))
    candidates.push_back(std::move(inner));
  if (candidates.size() != 1)
    return failed();
  const MemberCandidate& found = candidates.front();
  const DQT& type = found.desc.fieldDefinition.fieldType;
  return mk(type, found.trail(pattern::FieldAccess<ExpressionAttribute>(type, std::move(object),
                                                                        found.number, false)));
}

LookupResult lookup(const TreeBuilderEnv& env, const BuildExpression& build,
                    const MemberNodeBuilder& mk, const common::Symbol& sym,
                    const ParsedExpression<Reg>& object, const RecordTypeOf& recordType) {
  TreeResult x = build(object);
  if (!x)
    return std::unexpected(LookupFailure{std::move(x.error()), true});
  return memberOfObject(env, mk, sym, std::move(*x), recordType);
}

std::string operatorMismatch(Op used, Op suggested) {
  return "type mismatch on field access operator '" +
         std::string(common::expression::opText(used)) + "', maybe you intended to use '" +
         std::string(common::expression::opText(suggested)) + "'";
}

// The access with `recordType`; when it fails other than by the object, the
// lookup with `otherRecordType` decides between its own failure and the
// suggestion of the other operator.
TreeResult accessOrSuggest(const TreeBuilderEnv& env, const BuildExpression& build,
                           const MemberNodeBuilder& builder, const common::Symbol& member,
                           const ParsedExpression<Reg>& operand, const RecordTypeOf& recordType,
                           const RecordTypeOf& otherRecordType, Op used, Op suggested) {
  LookupResult first = lookup(env, build, builder, member, operand, recordType);
  if (first)
    return std::move(*first);
  if (first.error().objectFailed)
    return std::unexpected(std::move(first.error().message));
  LookupResult second = lookup(env, build, builder, member, operand, otherRecordType);
  if (!second)
    return std::unexpected(std::move(second.error().message));
  return std::unexpected(operatorMismatch(used, suggested));
}

} // namespace

std::optional<DQT> objectRecordType(const DQT& objectType) { return objectType; }

std::optional<DQT> pointeeRecordType(const DQT& objectType) { return c::pointerToType(objectType); }

std::vector<std::pair<std::int64_t, MemberDesc>> findDirectMembers(std::string_view wanted,
                                                                   const MemberDescs& members) {
  std::vector<std::pair<std::int64_t, MemberDesc>> found;
  for (const auto& [number, member] : members.fdrMap)
    if (member.fieldDefinition.fieldName == wanted)
      found.emplace_back(number, member);
  return found;
}

bool isAnonymousMember(const MemberDesc& member) {
  const std::string& name = member.fieldDefinition.fieldName;
  return name.empty() || name == "<anonymous>";
}

std::vector<MemberCandidate> findAnonymousMembers(const MemberSearch& search,
                                                  const MemberTrail& trail,
                                                  const MemberDescs& members) {
  int searched = 0;
  return anonymousCandidates(search, trail, members, 1, searched);
}

ExpressionTree fatrail(const il::QTInt<DQT>& anonymous, const ExpressionTree& tree) {
  const auto top = il::matchFieldAccess(tree);
  if (!top)
    treeBuilderInternalError(tree_builder_line::fieldAccessTrail, "fatrail");
  const auto& [type, operand, field, extracted] = *top;
  return pattern::FieldAccess<ExpressionAttribute>(
      type,
      pattern::FieldAccess<ExpressionAttribute>(anonymous.type, operand, anonymous.field,
                                                anonymous.extracted),
      field, extracted);
}

TreeResult lookupMember(const TreeBuilderEnv& env, const BuildExpression& build,
                        const MemberNodeBuilder& mk, const common::Symbol& sym,
                        const ParsedExpression<Reg>& object, const RecordTypeOf& recordType) {
  LookupResult result = lookup(env, build, mk, sym, object, recordType);
  if (!result)
    return std::unexpected(std::move(result.error().message));
  return std::move(*result);
}

TreeResult buildArrowMemberAccess(const TreeBuilderEnv& env, const BuildExpression& build,
                                  const MemberNodeBuilder& builder, const common::Symbol& member,
                                  const ParsedExpression<Reg>& operand,
                                  const RecordTypeOf& otherRecordType,
                                  const RecordTypeOf& recordType) {
  return accessOrSuggest(env, build, builder, member, operand, recordType, otherRecordType,
                         Op::Arrow, Op::Dot);
}

TreeResult buildDotMemberAccess(const TreeBuilderEnv& env, const BuildExpression& build,
                                const common::Symbol& member,
                                const ParsedExpression<Reg>& operand) {
  return accessOrSuggest(env, build, accessChain, member, operand, objectRecordType,
                         pointeeRecordType, Op::Dot, Op::Arrow);
}

ExpressionTree derefMember(const DQT& memberType, ExpressionTree access) {
  return pattern::Deref(memberType, std::move(access));
}

} // namespace vornale::debugger::expression
