/*
 * Hand-builds a small DWARF graph and asks the type lookup which entry declares a typedef name or
 * a tag. The tests fix the order of the search: innermost scope, then the children of the compile
 * units, and no further. A found type is identified by the graph node in its annotation, which is
 * compared with the constants of the enumeration below. Only the typedef name listing works on an
 * index instead of the graph.
 */
#include "debugger/symbols/debug_type_lookup.hpp"

#include "file/dwarf/tag.hpp"
#include "translator/compiler/type_compare.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::debug_type_lookup_test {
namespace {

using namespace file::dwarf;
using expression::DIEContext;
using expression::GlobalContext;
using expression::OtherFileContexts;
using expression::ScopeContext;
using expression::TypeAnnotation;
namespace tc = translator::compiler;
using translator::clang::IntegerKind;

// Without a target the reference stays unset, which is how "gap" in unit 100 becomes a typedef
// that the lookup must pass over.
DebugEntry alias(std::string name, std::optional<common::Node> target) {
  DIE_Typedef<RefDIE> t{};
  t._typedef_name = std::move(name);
  if (target)
    t._typedef_ref_type = RefDIE{*target};
  return t;
}
// An empty name gives an anonymous record, which no tag name can match.
DebugEntry record(RecordKind kind, std::optional<std::string> name) {
  DIE_Record<RefDIE> r{};
  r._record_kind = kind;
  r._record_name = std::move(name);
  return r;
}
DebugEntry signedInt(std::int64_t bytes) {
  DIE_BaseType b{};
  b._type_encoding = TypeEncoding(TypeEncoding::DW_ATE_signed);
  b._type_byte_size = static_cast<std::uint64_t>(bytes);
  return b;
}

// Two compile units at 100 and 200 and a function of the first at 150. The
// function's scope offers its own typedef "word"; unit 100 declares one at
// file scope and a struct "u" before a union "u"; a typedef "local" stands
// in the function's body only; an enumeration "colour" with a constant and
// an underlying type; an anonymous struct; "gap" is a typedef without target
// in unit 100 before a good one in unit 200, which also declares "twice",
// as unit 100 does.
enum : common::Node {
  // These numbers are the graph nodes themselves. Within each unit they rise in the order in which
  // the constructor adds the children, so "first" means the same by number and by insertion: 104
  // comes before 105.
  unitA = 100,
  int16 = 101,
  int32 = 102,
  fileWord = 103,
  structU = 104,
  unionU = 105,
  colour = 106,
  anonymous = 107,
  gapWithout = 108,
  twiceA = 109,
  function = 150,
  localWord = 151,
  local = 152,
  red = 160,
  unitB = 200,
  gapGood = 201,
  twiceB = 202,
};

// The sources handed to the lookup refer to the members of this object, so it must outlive each
// call made with them.
struct Program {
  DIEGraph dies;
  // Holds the compile units and nothing else. A typedef or record can therefore be found at the
  // global level only through the child edges of a unit, not through its own tag.
  TagIndex entries;

  Program() {
    add(unitA, DIE_CompileUnit<RefDIE>{});
    add(unitB, DIE_CompileUnit<RefDIE>{});
    // The units must already be in the graph here, because the index takes a copy of their labels.
    for (const common::Node unit : {unitA, unitB})
      entries[DW_Tag(DW_Tag::DW_TAG_compile_unit).code()].emplace(unit, *dies.label(unit));
    add(int16, signedInt(2), unitA);
    add(int32, signedInt(4), unitA);
    add(fileWord, alias("word", int32), unitA);
    add(structU, record(RecordKind::StructKind, "u"), unitA);
    add(unionU, record(RecordKind::UnionKind, "u"), unitA);
    DIE_EnumerationType<RefDIE> e{};
    e._enum_type_name = "colour";
    e._enum_type_type = RefDIE{int16};
    add(colour, e, unitA);
    DIE_Enumerator<RefDIE> r{};
    r._enumerator_name = "RED";
    r._enumerator_const_value = DW_Value_Int{0};
    add(red, r, colour);
    add(anonymous, record(RecordKind::StructKind, std::nullopt), unitA);
    add(gapWithout, alias("gap", std::nullopt), unitA);
    add(twiceA, alias("twice", int16), unitA);
    // The function goes in before its two typedefs, which hang below it and so are grandchildren
    // of unit 100, not children.
    add(function, DIE_SubProgram<RefDIE>{}, unitA);
    add(localWord, alias("word", int16), function);
    add(local, alias("local", int16), function);
    add(gapGood, alias("gap", int32), unitB);
    add(twiceB, alias("twice", int32), unitB);
  }
  // An entry without a parent gets no incoming edge; the two units are added this way. The
  // constructor adds each parent before its children.
  void add(common::Node node, DebugEntry entry, std::optional<common::Node> parent = {}) {
    dies.insertNode(node, std::move(entry));
    if (parent)
      dies.insertEdge(*parent, node, EdgeKind::Child);
  }
  type_lookup_detail::Sources sources() const { return {dies, entries, common::Language::C}; }

  // The function's scope offering the entries given, then the global levels.
  ScopeContext inFunction(const std::vector<common::Node>& visible) const {
    // The visible entries are what the test passes, not what the graph holds below the function.
    // An empty list thus models a place where neither "word" nor "local" of the function can be
    // seen.
    DIEContext scope{RefDIE{function}, *dies.label(function), {}};
    for (const common::Node n : visible)
      scope.visible.emplace_back(RefDIE{n}, *dies.label(n));
    return {{scope, GlobalContext{}, OtherFileContexts{}}, std::nullopt};
  }
  std::optional<FoundType> typedefName(const ScopeContext& context, const std::string& name) const {
    return type_lookup_detail::knownTypedefName(sources(), context, name);
  }
  std::optional<FoundType> tagged(const tc::XType<TypeAnnotation>& type) const {
    return type_lookup_detail::knownTaggedType(sources(), expression::globalContext(), type);
  }
};

// Reads the annotation as an entry reference, so that a result can be compared directly with a
// node constant.
std::int64_t declaredBy(const std::optional<FoundType>& found) {
  return expression::refDIE(found->second).refNode;
}

// The reference points into `found`, which must outlive it. std::get throws if the found type is
// not a typedef.
const tc::XQualType<TypeAnnotation>& aliasedOf(const FoundType& found) {
  return *std::get<tc::Typedef<TypeAnnotation>>(found.first).aliased;
}

TEST(KnownTypedefName, TheInnermostScopeThatDeclaresTheNameAnswers) {
  const Program p;
  const auto inner = p.typedefName(p.inFunction({localWord}), "word");
  ASSERT_TRUE(inner);
  EXPECT_EQ(declaredBy(inner), localWord);
  EXPECT_EQ(std::get<tc::Typedef<TypeAnnotation>>(inner->first).name, "word");
  // The two typedefs named "word" differ in their targets: node 101 for the function's, 102 for
  // the one at file scope. The target thus confirms which of them was converted.
  EXPECT_EQ(expression::refDIE(aliasedOf(*inner).rawAnnotation).refNode, int16);

  // With nothing visible in the function, the search moves on to the global level and ends at node
  // 103.
  const auto global = p.typedefName(p.inFunction({}), "word");
  ASSERT_TRUE(global);
  EXPECT_EQ(declaredBy(global), fileWord);
}

TEST(KnownTypedefName, TheGlobalLevelSearchesTheUnitsChildrenOnly) {
  const Program p;
  // "local" exists in the graph, but below function 150, and the global level does not descend
  // into functions.
  EXPECT_FALSE(p.typedefName(expression::globalContext(), "local"));
  // The comparison is exact: a different case does not match the file-scope "word".
  EXPECT_FALSE(p.typedefName(expression::globalContext(), "Word"));
  EXPECT_FALSE(p.typedefName(expression::globalContext(), "nowhere"));
}

TEST(KnownTypedefName, TheUnitOfTheLowerOffsetAnswers) {
  const Program p;
  // Both units declare the name, node 109 in unit 100 and node 202 in unit 200. The first unit
  // wins, although the targets differ.
  EXPECT_EQ(declaredBy(p.typedefName(expression::globalContext(), "twice")), twiceA);
}

TEST(KnownTypedefName, ATypedefWithoutTargetIsPassedOver) {
  const Program p;
  // Node 108 comes first but has no target. It does not end the search, so node 201 of the next
  // unit answers.
  EXPECT_EQ(declaredBy(p.typedefName(expression::globalContext(), "gap")), gapGood);
}

TEST(FindTypeInContext, TheGlobalLevelEndsTheSearch) {
  const Program p;
  // A scope level after the other files' level would answer.
  const DIEContext later{
      RefDIE{function}, *p.dies.label(function), {{RefDIE{local}, *p.dies.label(local)}}};
  const std::vector<expression::ScopeContextLevel> levels{GlobalContext{}, OtherFileContexts{},
                                                          later};
  // Compares whole entries; no other entry of the program is named "local", so only node 152 can
  // satisfy it.
  const EntryPredicate isLocal = [&](const DebugEntry& entry) {
    return entry == *p.dies.label(local);
  };
  EXPECT_FALSE(type_lookup_detail::findTypeInContext(p.sources(), isLocal, levels));
  // The same level on its own does answer. The miss above therefore comes from the global level
  // standing before it, not from the predicate or the scope.
  EXPECT_TRUE(type_lookup_detail::findTypeInContext(p.sources(), isLocal, {later}));
}

TEST(KnownTaggedType, TheFirstRecordOfTheTagNameAnswersWhateverItsKind) {
  const Program p;
  // The question is for a union, yet node 104, a struct, precedes the union at 105. The result
  // takes its kind from the declaration and not from the question.
  const auto found = p.tagged(tc::Union{tc::Tag{tc::TagIdent{0}, "u"}});
  ASSERT_TRUE(found);
  EXPECT_EQ(declaredBy(found), structU);
  const auto& s = std::get<tc::Struct>(found->first);
  // The identifier in the result is the declaring node, 104, and not the 0 that the question
  // carried.
  EXPECT_EQ(s.tag.tagIdent.unTagIdent, structU);
  EXPECT_EQ(s.tag.tagName, "u");
}

TEST(KnownTaggedType, AnEnumerationComesWithoutConstantsOrUnderlyingType) {
  const Program p;
  const auto found = p.tagged(tc::Enum<TypeAnnotation>{tc::Tag{tc::TagIdent{0}, "colour"}, {}, {}});
  ASSERT_TRUE(found);
  const auto& e = std::get<tc::Enum<TypeAnnotation>>(found->first);
  EXPECT_EQ(e.tag.tagName, "colour");
  // The graph does give "colour" a constant RED and the underlying type 101, so both being empty
  // here shows that the lookup leaves them out.
  EXPECT_TRUE(e.constants.empty());
  EXPECT_FALSE(e.underlying);
}

TEST(KnownTaggedType, AnonymousTagsAndOtherTypesHaveNoDeclaration) {
  const Program p;
  // The program holds an anonymous struct and a typedef "word": neither is
  // found, since neither question is searched.
  EXPECT_FALSE(p.tagged(tc::Struct{tc::Tag{tc::TagIdent{anonymous}, std::nullopt}}));
  EXPECT_FALSE(p.tagged(tc::Typedef<TypeAnnotation>{"word", expression::voidType()}));
  EXPECT_FALSE(p.tagged(tc::Signed{{32}, IntegerKind::IntegerInt, std::nullopt}));
  // Unlike the questions above, this one has a tag name to search for; it fails because no record
  // or enumeration is called "v".
  EXPECT_FALSE(p.tagged(tc::Struct{tc::Tag{tc::TagIdent{0}, "v"}}));
}

TEST(TypedefNames, EveryTypedefWithANameAndATargetOnceInNameOrder) {
  Program p;
  // Builds a typedef index from chosen nodes alone, since the program's own index holds no
  // typedefs.
  const auto indexed = [&](const std::vector<common::Node>& nodes) {
    TagIndex index;
    for (const common::Node n : nodes)
      index[DW_Tag(DW_Tag::DW_TAG_typedef).code()].emplace(n, *p.dies.label(n));
    return type_lookup_detail::typedefNames(index);
  };
  using Names = std::vector<std::string>;
  // Seven entries give four names: "twice" and "word" each occur two times and merge, and "gap" is
  // listed thanks to node 201 alone. Typedefs inside the function count as well.
  EXPECT_EQ(indexed({fileWord, gapWithout, twiceA, localWord, local, gapGood, twiceB}),
            (Names{"gap", "local", "twice", "word"}));
  // A name whose only typedef has no target is left out altogether.
  EXPECT_EQ(indexed({gapWithout}), Names{});
  EXPECT_EQ(indexed({}), Names{});
}

} // namespace
} // namespace vornale::debugger::kernel::debug_type_lookup_test
