#pragma once
// Member access in debugger expressions: finding a member of a structure,
// union or class that the loaded program's debug information describes, by
// its name, among the record's own members and inside its anonymous members
// to any depth, and typing the accesses "." and "->" over that lookup. A
// member is read through a chain of FieldAccess nodes, one for the member
// and one for each anonymous member it was reached through, over the
// object's tree; the access carries the member's declared type.

#include "common/symbol.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_tree.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/type_layout.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {

using MemberDescs = translator::compiler::FieldDescRecord<DQT>;
using MemberDesc = translator::compiler::FieldDesc<DQT>;

// The type whose members an object of the given type offers, or nothing
// when such an object offers none.
using RecordTypeOf = std::function<std::optional<DQT>(const DQT&)>;
// The object's own type: the "." reading.
std::optional<DQT> objectRecordType(const DQT& objectType);
// The pointee of a pointer type, typedefs resolved: the "->" reading.
std::optional<DQT> pointeeRecordType(const DQT& objectType);

// The final tree from the member's type and the member-access chain.
using MemberNodeBuilder = std::function<ExpressionTree(const DQT&, ExpressionTree)>;

// Inserts the accesses of the anonymous members that a member was reached
// through into the chain built for the member.
using MemberTrail = std::function<ExpressionTree(ExpressionTree)>;

// One way to reach a member of the wanted name: the trail, the member's
// number within its own record, and its descriptor.
struct MemberCandidate {
  MemberTrail trail;
  std::int64_t number = 0;
  MemberDesc desc;
};

// What a search inside anonymous members reads besides the members.
struct MemberSearch {
  const TypeSystem& types;
  const kernel::ProgramDebugInfo& debugInfo;
  std::string_view wanted;
};

// The members named exactly `wanted`, in ascending member number.
std::vector<std::pair<std::int64_t, MemberDesc>> findDirectMembers(std::string_view wanted,
                                                                   const MemberDescs& members);

// A member is anonymous when it has no name: the debug information names
// none, and the layout gives it the name "<anonymous>", which no C member
// can bear.
bool isAnonymousMember(const MemberDesc& member);

// The candidates inside the anonymous members of `members`, in member order:
// an anonymous member whose record has exactly one member of the wanted
// name gives that member; otherwise its own anonymous members are searched.
// An anonymous member that is no record of the debug information (an
// unnamed bit-field) gives nothing. Anonymous records nested deeper, or
// more of them, than a program declares (a record that a damaged file makes
// its own anonymous member) give nothing.
std::vector<MemberCandidate> findAnonymousMembers(const MemberSearch& search,
                                                  const MemberTrail& trail,
                                                  const MemberDescs& members);

// The access chain with the access `anonymous` inserted directly beneath its
// top access node. Any other tree is an internal failure.
ExpressionTree fatrail(const translator::compiler::il::QTInt<DQT>& anonymous,
                       const ExpressionTree& tree);

// Types `object` with `build`, lets `recordType` choose the record type of
// the object's type and returns `mk` of the member's type and the access
// chain over the object's tree. The object's failure is returned unchanged;
// every other failure (no record type, no record of the debug information,
// no debug information, no member or more than one of the name) is
// "cannot access member: " and the member's name as symbols are shown.
TreeResult lookupMember(const TreeBuilderEnv& env, const BuildExpression& build,
                        const MemberNodeBuilder& mk, const common::Symbol& sym,
                        const ParsedExpression<translator::target::nut::Reg>& object,
                        const RecordTypeOf& recordType);

// e->m: the lookup with `recordType` and `builder`. When it fails other than
// by the operand, the lookup with `otherRecordType` chooses the message: its
// own failure, or, when it finds the member, "type mismatch on field access
// operator '->', maybe you intended to use '.'".
TreeResult buildArrowMemberAccess(const TreeBuilderEnv& env, const BuildExpression& build,
                                  const MemberNodeBuilder& builder, const common::Symbol& member,
                                  const ParsedExpression<translator::target::nut::Reg>& operand,
                                  const RecordTypeOf& otherRecordType,
                                  const RecordTypeOf& recordType);

// e.m: the lookup with the object's own type, the access chain itself the
// result; the lookup through a pointer chooses the message as for "->",
// suggesting "->".
TreeResult buildDotMemberAccess(const TreeBuilderEnv& env, const BuildExpression& build,
                                const common::Symbol& member,
                                const ParsedExpression<translator::target::nut::Reg>& operand);

// Deref of the member's type over the access chain: "->"'s node builder.
ExpressionTree derefMember(const DQT& memberType, ExpressionTree access);

} // namespace vornale::debugger::expression
