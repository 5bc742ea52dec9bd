#include "debugger/expression/typing/tree_builder_members.hpp"

#include "common/show.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/target/description.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_configuration.hpp"
#include "translator/compiler/type_show.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_members_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using translator::target::nut::Reg;

const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = test::typedProgram();
  return info;
}

target::DebuggerConfig targetConfig() {
  target::DebuggerConfig config;
  config.targetTypeConfig = [](const kernel::ProgramDebugInfo*) {
    return test::nearFarTypeConfig(c::typeConfig32);
  };
  return config;
}

// Types the objects by the type checker's own rules, in the program's
// global scope, counting its calls.
struct ObjectBuilder {
  TreeBuilderEnv env{targetConfig(), EvalContext<Reg>{{}, program(), globalContext()}};
  std::shared_ptr<int> calls = std::make_shared<int>(0);

  BuildExpression function() const {
    return [env = env, calls = calls](const ParsedExpression<Reg>& expression) {
      ++*calls;
      return env.buildExpression(expression);
    };
  }
};

ParsedExpression<Reg> name(const std::string& text) { return TermSymbol{common::Symbol(text)}; }

struct Access {
  std::shared_ptr<const kernel::ProgramDebugInfo> info = program();
  ObjectBuilder objects;
  TreeBuilderEnv env{targetConfig(), EvalContext<Reg>{{}, info, globalContext()}};

  TreeResult arrow(const std::string& object, const std::string& member) const {
    return buildArrowMemberAccess(env, objects.function(), derefMember, common::Symbol(member),
                                  name(object), objectRecordType, pointeeRecordType);
  }
  TreeResult dot(const std::string& object, const std::string& member) const {
    return buildDotMemberAccess(env, objects.function(), common::Symbol(member), name(object));
  }
  ExpressionTree variable(const std::string& object) const {
    return *objects.env.buildExpression(name(object));
  }

  // A record type as its kind and member names, "union{y,<anonymous>}";
  // any other type as the type model shows it.
  std::string typeText(const DQT& type) const {
    const auto layout = kernel::recordLayout(env.typeSystem(), *info, type);
    if (!layout)
      return common::show(type);
    std::string text =
        std::holds_alternative<c::Union>(c::desugar(type).rawTypePart) ? "union{" : "struct{";
    for (const auto& [number, member] : layout->topLayout.fdrMap)
      text += (number ? "," : "") + member.fieldDefinition.fieldName;
    return text + "}";
  }

  // The Deref and FieldAccess nodes from the top, each with its type (and
  // for an access its member number and flag), down to the first other
  // node, which must be the tree of `object`: "FieldAccess int 0 false (s)".
  std::string chain(const ExpressionTree& tree, const std::string& object) const {
    if (const auto deref = il::matchDeref(tree); deref && tree != variable(object))
      return "Deref " + typeText(std::get<0>(*deref)) + " (" + chain(std::get<1>(*deref), object) +
             ")";
    if (const auto access = il::matchFieldAccess(tree))
      return "FieldAccess " + typeText(std::get<0>(*access)) + " " +
             std::to_string(std::get<2>(*access)) + (std::get<3>(*access) ? " true" : " false") +
             " (" + chain(std::get<1>(*access), object) + ")";
    EXPECT_EQ(tree, variable(object));
    return object;
  }
};

// An access written as `object op member`.
struct Case {
  std::string op;
  std::string object;
  std::string member;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.object << c.op << c.member; }

class MemberAccess : public ::testing::TestWithParam<Case> {};

TEST_P(MemberAccess, GivesTheAccessChainOrReportsWhyNot) {
  const Access access;
  const Case& c = GetParam();
  const TreeResult result =
      c.op == "->" ? access.arrow(c.object, c.member) : access.dot(c.object, c.member);
  EXPECT_EQ(result ? access.chain(*result, c.object) : result.error(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Arrow, MemberAccess,
    ::testing::Values(
        Case{"->", "p", "b", "Deref char (FieldAccess char 1 false (p))"},
        Case{"->", "p", "a", "Deref int (FieldAccess int 0 false (p))"},
        // The member's declared type: the pointee's const is not added.
        Case{"->", "cp", "a", "Deref int (FieldAccess int 0 false (cp))"},
        Case{"->", "s", "a",
             "type mismatch on field access operator '->', maybe you intended to use '.'"},
        Case{"->", "s", "zz", "cannot access member: zz"},
        Case{"->", "p", "zz", "cannot access member: zz"},
        // The pointee is a pointer, and so is the object for ".".
        Case{"->", "pp", "a", "cannot access member: a"},
        Case{"->", "i", "a", "cannot access member: a"},
        // An array is not taken as a pointer.
        Case{"->", "arr", "a", "cannot access member: a"},
        // Found twice: directly and in an anonymous union, or in two.
        Case{"->", "d", "q", "cannot access member: q"},
        Case{"->", "d", "w", "cannot access member: w"},
        Case{"->", "t", "y",
             "type mismatch on field access operator '->', maybe you intended to use '.'"},
        Case{"->", "s", "a b", "cannot access member: `a b`"}));

INSTANTIATE_TEST_SUITE_P(
    Dot, MemberAccess,
    ::testing::Values(
        Case{".", "s", "a", "FieldAccess int 0 false (s)"},
        Case{".", "s", "b", "FieldAccess char 1 false (s)"},
        Case{".", "u", "b", "FieldAccess char 1 false (u)"},
        Case{".", "st", "a", "FieldAccess int 0 false (st)"},
        Case{".", "p", "a",
             "type mismatch on field access operator '.', maybe you intended to use '->'"},
        Case{".", "pp", "a", "cannot access member: a"},
        Case{".", "s", "zz", "cannot access member: zz"},
        // Names are compared exactly.
        Case{".", "s", "A", "cannot access member: A"},
        Case{".", "s", "a b", "cannot access member: `a b`"},
        // The anonymous union is member 1 of T.
        Case{".", "t", "y",
             "FieldAccess int 0 false (FieldAccess union{y,<anonymous>} 1 false (t))"},
        // From the top: z, the anonymous struct (member 1 of the union),
        // the anonymous union (member 1 of T), t.
        Case{".", "t", "z",
             "FieldAccess int 0 false (FieldAccess struct{z} 1 false (FieldAccess "
             "union{y,<anonymous>} 1 false (t)))"},
        Case{".", "t", "x", "FieldAccess int 0 false (t)"},
        Case{".", "d", "q", "cannot access member: q"},
        Case{".", "d", "w", "cannot access member: w"},
        // The union's own v; the struct inside it is not searched.
        Case{".", "e", "v",
             "FieldAccess int 0 false (FieldAccess union{v,<anonymous>} 0 false (e))"},
        Case{".", "i", "a", "cannot access member: a"}));

// The unnamed bit-field is no record: a search past it skips it, and the
// name the layout gives it finds nothing either.
TEST(MemberLookup, SkipsTheUnnamedBitField) {
  const Access access;
  const auto layout = kernel::recordLayout(access.env.typeSystem(), *access.info,
                                           il::nodeType(access.variable("t")));
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->topLayout.fdrMap.size(), 3U);
  EXPECT_TRUE(layout->topLayout.fdrMap.at(2).fieldDefinition.fieldBitfield);
  EXPECT_EQ(findAnonymousMembers(
                {access.env.typeSystem(), *access.info, "x"},
                [](ExpressionTree tree) { return tree; }, layout->topLayout)
                .size(),
            0U);
  EXPECT_EQ(access.dot("t", "<anonymous>").error(), "cannot access member: `<anonymous>`");
}

// Each level doubles the ways down: the search ends at its bounds.
TEST(MemberLookup, EndsInARecordThatIsItsOwnAnonymousMember) {
  const Access access;
  EXPECT_EQ(access.dot("loop", "a").error(), "cannot access member: a");
}

TEST(MemberLookup, FindsNothingWithoutDebugInformation) {
  Access access;
  access.info = nullptr;
  // The objects are typed as before; the lookup has no records to search.
  access.env = TreeBuilderEnv(targetConfig(), EvalContext<Reg>{{}, nullptr, globalContext()});
  for (const std::string object : {"p", "s", "t"}) {
    EXPECT_EQ(access.arrow(object, "a").error(), "cannot access member: a");
    EXPECT_EQ(access.dot(object, "a").error(), "cannot access member: a");
  }
}

// The object's own message, from one typing of the object: no second
// lookup is made.
TEST(MemberLookup, PassesOnTheObjectsFailure) {
  const Access access;
  EXPECT_EQ(access.arrow("nosuch", "a").error(), "unknown symbol: nosuch");
  EXPECT_EQ(*access.objects.calls, 1);
  EXPECT_EQ(access.dot("nosuch", "a").error(), "unknown symbol: nosuch");
  EXPECT_EQ(*access.objects.calls, 2);
  // A failed lookup types the object again for the other reading.
  EXPECT_FALSE(access.dot("p", "a"));
  EXPECT_EQ(*access.objects.calls, 4);
}

// The node builder and the record-type function are the caller's: the
// lookup returns what the builder makes of the member's type and chain.
TEST(MemberLookup, HandsTheMembersTypeAndChainToTheNodeBuilder) {
  const Access access;
  std::vector<std::string> seen;
  const MemberNodeBuilder record = [&](const DQT& type, ExpressionTree chain) {
    seen.push_back(access.typeText(type) + " / " + access.chain(chain, "s"));
    return chain;
  };
  EXPECT_TRUE(lookupMember(access.env, access.objects.function(), record, common::Symbol("b"),
                           name("s"), objectRecordType));
  EXPECT_EQ(seen, std::vector<std::string>{"char / FieldAccess char 1 false (s)"});
  const RecordTypeOf nothing = [](const DQT&) { return std::nullopt; };
  EXPECT_EQ(lookupMember(access.env, access.objects.function(), record, common::Symbol("b"),
                         name("s"), nothing)
                .error(),
            "cannot access member: b");
  EXPECT_EQ(seen.size(), 1U);
}

TEST(MemberLookup, FindsDirectMembersByExactNameInMemberOrder) {
  const Access access;
  const auto layout = kernel::recordLayout(access.env.typeSystem(), *access.info,
                                           il::nodeType(access.variable("d")));
  ASSERT_TRUE(layout);
  const auto q = findDirectMembers("q", layout->topLayout);
  ASSERT_EQ(q.size(), 1U);
  EXPECT_EQ(q.front().first, 0);
  EXPECT_TRUE(findDirectMembers("Q", layout->topLayout).empty());
  std::vector<std::int64_t> anonymous;
  for (const auto& [number, member] : findDirectMembers("<anonymous>", layout->topLayout))
    anonymous.push_back(number);
  EXPECT_EQ(anonymous, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(MemberLookup, CountsUnnamedMembersAsAnonymous) {
  const translator::expr::Expr zero{translator::expr::Value{0}};
  const auto named = [&](std::string name) {
    return MemberDesc{
        zero, {std::move(name), voidType(), std::nullopt, false, 0}, zero, std::nullopt};
  };
  EXPECT_TRUE(isAnonymousMember(named("")));
  EXPECT_TRUE(isAnonymousMember(named("<anonymous>")));
  EXPECT_FALSE(isAnonymousMember(named("anonymous")));
}

TEST(Fatrail, InsertsTheAccessBeneathTheTopAccess) {
  const Access access;
  const ExpressionTree object = access.variable("s");
  const DQT intT = access.env.typeSystem().int_;
  const ExpressionTree top = pattern::FieldAccess<ExpressionAttribute>(intT, object, 3, false);
  const il::QTInt<DQT> anonymous{il::nodeType(object), 5, false};
  EXPECT_EQ(fatrail(anonymous, top),
            pattern::FieldAccess<ExpressionAttribute>(
                intT,
                pattern::FieldAccess<ExpressionAttribute>(il::nodeType(object), object, 5, false),
                3, false));
  EXPECT_EQ(internalErrorOf([&] { fatrail(anonymous, object); }),
            "Debugger/Expression/TreeBuilder:299-300: fatrail");
}

// --- Member access in typed text ------------------------------------------------

// An access written in an expression, the object named for the chain.
struct TextCase {
  std::string text;
  std::string object;
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.text; }

class MemberAccessText : public ::testing::TestWithParam<TextCase> {};

TEST_P(MemberAccessText, IsTypedByTheMemberLookup) {
  const Access access;
  const TextCase& c = GetParam();
  const auto result = buildTree(targetConfig(), EvalContext<Reg>{{}, program(), globalContext()},
                                *test::parsedText(c.text));
  EXPECT_EQ(result ? access.chain(result->tree, c.object) : result.error(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DotAndArrow, MemberAccessText,
    ::testing::Values(
        TextCase{"s.a", "s", "FieldAccess int 0 false (s)"},
        TextCase{"p->b", "p", "Deref char (FieldAccess char 1 false (p))"},
        TextCase{"st.a", "st", "FieldAccess int 0 false (st)"},
        // A typedef of a pointer to a typedef of the struct.
        TextCase{"stp->a", "stp", "Deref int (FieldAccess int 0 false (stp))"},
        TextCase{"p.a", "p",
                 "type mismatch on field access operator '.', maybe you intended to use '->'"},
        TextCase{"s->a", "s",
                 "type mismatch on field access operator '->', maybe you intended to use '.'"},
        TextCase{"arr->m", "arr", "cannot access member: m"},
        TextCase{"s.zz", "s", "cannot access member: zz"},
        TextCase{"g.x", "g", "cannot access member: x"},
        TextCase{"d.q", "d", "cannot access member: q"},
        TextCase{"s.a.b", "s", "cannot access member: b"},
        TextCase{"foo.a", "foo", "unknown symbol: foo"},
        // From the top: z, the inner anonymous struct, the outer anonymous
        // union, t.
        TextCase{"t.z", "t",
                 "FieldAccess int 0 false (FieldAccess struct{z} 1 false (FieldAccess "
                 "union{y,<anonymous>} 1 false (t)))"}));

TEST(MemberAccessText, FindsNoMemberWithoutDebugInformation) {
  const auto result = buildTree(targetConfig(), EvalContext<Reg>{{}, nullptr, globalContext()},
                                *test::parsedText("(*(int *)5).m"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "cannot access member: m");
}

// "&" of a member of an object in memory: the accesses over the object's
// address, as a pointer to the member's type.
TEST(MemberAddress, RebuildsTheAccessesOverTheObjectsAddress) {
  const Access access;
  const auto typed = [](std::string_view text) {
    return *test::typeText(EvalContext<Reg>{{}, program(), globalContext()}, text);
  };
  const auto address = [&](std::string_view object) {
    const ExpressionTree tree = typed(object);
    return std::get<1>(*il::matchDeref(tree));
  };
  const auto pointerTo = [](const DQT& type, ExpressionTree tree) {
    return pattern::Cast<ExpressionAttribute>(pdqt(type), translator::clang::CastKind::NoOp,
                                              std::move(tree));
  };
  const DQT intType = il::nodeType(typed("i"));
  EXPECT_EQ(typed("&s.a"), pointerTo(intType, pattern::FieldAccess<ExpressionAttribute>(
                                                  intType, address("s"), 0, false)));
  const ExpressionTree bitField = typed("bits.bf");
  const DQT bitFieldType = il::nodeType(bitField);
  EXPECT_EQ(typed("&bits.bf"),
            pointerTo(bitFieldType, pattern::FieldAccess<ExpressionAttribute>(
                                        bitFieldType, address("bits"), 0, false)));
  // Two anonymous levels: each access keeps its type and number.
  const ExpressionTree member = typed("t.z");
  const auto [zType, inner, zNumber, zFlag] = *il::matchFieldAccess(member);
  const auto [structType, outer, structNumber, structFlag] = *il::matchFieldAccess(inner);
  const auto [unionType, object, unionNumber, unionFlag] = *il::matchFieldAccess(outer);
  EXPECT_EQ(typed("&t.z"), pointerTo(intType, pattern::FieldAccess<ExpressionAttribute>(
                                                  intType,
                                                  pattern::FieldAccess<ExpressionAttribute>(
                                                      structType,
                                                      pattern::FieldAccess<ExpressionAttribute>(
                                                          unionType, address("t"), 1, false),
                                                      1, false),
                                                  0, false)));
  // Through a pointer the access is already a dereference.
  EXPECT_EQ(typed("&p->a"), address("p->a"));
  EXPECT_EQ(access.typeText(structType), "struct{z}");
  EXPECT_EQ(access.typeText(unionType), "union{y,<anonymous>}");
}

} // namespace
} // namespace tree_builder_members_test
} // namespace vornale::debugger::expression
