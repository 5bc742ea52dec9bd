/*
 * Checks that the setter of a unit's field returns a changed copy, leaving the other fields and
 * the unit it was called on as they were. A table holds one row per field, pairing a function that
 * renders the field as text with one that calls its setter on a unit. The parameterised test takes
 * a row by index, applies its setter to an empty unit and compares the texts of all rows before
 * and after. The texts come from the `_name` members directly, so a faulty getter can't hide a
 * faulty setter; the getters have a test of their own at the end.
 */
#include "translator/compiler/il/translation_unit.hpp"

#include "common/show.hpp"
#include "common/symbol.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/function_test_support.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il::translation_unit_test {
namespace {

using cg::test_targets::PairReg;
using TestUnit = Unit<std::vector, int, VarIdent, std::string, int, PairReg>;
using Fn = TestUnit::CompiledFunction;

// Declarations made here differ only in name, which is enough: extFunDecls is viewed by `_funName`
// and allFunDecls by its keys.
FunctionDecl declaration(std::string name) {
  return test_functions::definedDeclaration(std::move(name), type_test::intType, {}, {"u.c", 1, 1});
}

// The functions row reads nothing of the result but the name in its declaration, so the same
// labels and empty parts serve for each function.
Fn compiled(std::string name) {
  return test_functions::functionOf<Fn>(
      declaration(std::move(name)),
      {compiler::Label{1}, compiler::Label{1}, {}, compiler::Label{2}, {}});
}

// PairReg and VarIdent in the attribute have to agree with the register and variable arguments of
// TestUnit, or the node would not be a TestUnit::Tree. The value appears in no view: initializers
// shows keys and positions, arraySizes keys alone.
TestUnit::Tree constant(std::int64_t value) {
  return pattern::LoadConst<TreeAttribute<FunctionDecl, PairReg, QualType, VarIdent>>(
      type_test::intType, expr::Value{value});
}

Variable variable(std::string name) {
  return Variable{std::move(name), std::nullopt, type_test::intType,        Local{},
                  false,           {},           common::Pos<>{"u.c", 2, 1}};
}

// A unit of nothing: empty maps, sets and lists, supplies from 1.
TestUnit emptyUnit() {
  // The values are matched to the members of Unit by position, so they must follow its declaration
  // order. The five supplies stand at freeLabels, freeVarIdents, freeRefIdents, blockIdents and
  // arraySizeIdents.
  return TestUnit{{},
                  {},
                  {},
                  Supply::from(1),
                  {},
                  {},
                  Supply::from(1),
                  Supply::from(1),
                  Supply::from(1),
                  {},
                  Supply::from(1),
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {},
                  {}};
}

// Renders a supply by the number it would hand out next. `take` is called on a const supply and
// only the first part of its result is used, so viewing a unit twice gives the same text. A
// replacement supply must therefore start at something other than the 1 of emptyUnit to be
// noticed.
std::string next(const Supply& s) { return std::to_string(s.take("empty").first); }

// Mapped values are left out, so a change under an existing key doesn't show. The semicolon after
// each key keeps keys apart: keys shown as 1 and 2 give 1;2; where a single key 12 gives 12;.
template <typename M> std::string keys(const M& map) {
  std::string out;
  for (const auto& entry : map)
    out += common::show(entry.first) + ";";
  return out;
}

struct FieldRow {
  std::string name;
  // Must depend on this one field alone; a view that read a second field would make that field's
  // row fail as well.
  std::function<std::string(const TestUnit&)> view;
  // Has to give a value whose view differs from that of the empty unit, or the test reports the
  // field as not set.
  std::function<TestUnit(const TestUnit&)> replace;
};

// Built on the first call and shared from then on, so the reference stays valid and an index means
// the same row in the test, in its name and in viewAll.
const std::vector<FieldRow>& rows() {
  static const std::vector<FieldRow> all{
      {"functions",
       [](const TestUnit& u) {
         std::string out;
         for (const auto& f : u._functions)
           out += f._funDecl._funName + ";";
         return out;
       },
       [](const TestUnit& u) {
         return u.functions({compiled("f"), compiled("g")});
       }},
      {"extFunDecls",
       [](const TestUnit& u) {
         std::string out;
         for (const auto& d : u._extFunDecls)
           out += d._funName + ";";
         return out;
       },
       [](const TestUnit& u) { return u.extFunDecls({declaration("puts")}); }},
      {"allFunDecls", [](const TestUnit& u) { return keys(u._allFunDecls); },
       [](const TestUnit& u) {
         return u.allFunDecls({{"main", declaration("main")}});
       }},
      {"freeLabels", [](const TestUnit& u) { return next(u._freeLabels); },
       [](const TestUnit& u) { return u.freeLabels(Supply::from(50)); }},
      {"variables", [](const TestUnit& u) { return common::show(u._variables); },
       [](const TestUnit& u) {
         return u.variables({{VarIdent{3}, variable("x")}});
       }},
      {"refExternals", [](const TestUnit& u) { return common::show(u._refExternals); },
       [](const TestUnit& u) { return u.refExternals({VarIdent{4}}); }},
      {"freeVarIdents", [](const TestUnit& u) { return next(u._freeVarIdents); },
       [](const TestUnit& u) { return u.freeVarIdents(Supply({9})); }},
      {"freeRefIdents", [](const TestUnit& u) { return next(u._freeRefIdents); },
       [](const TestUnit& u) { return u.freeRefIdents(Supply({8})); }},
      {"blockIdents", [](const TestUnit& u) { return next(u._blockIdents); },
       [](const TestUnit& u) { return u.blockIdents(Supply({7})); }},
      {"initializers",
       [](const TestUnit& u) {
         // The position follows the keys in the text; the attributes and the tree of an
         // initialiser are not shown.
         std::string out = keys(u._initializers);
         for (const auto& [v, init] : u._initializers)
           out += common::show(std::get<1>(init));
         return out;
       },
       [](const TestUnit& u) {
         return u.initializers({{VarIdent{2}, {{}, common::Pos<>{"u.c", 5, 3}, constant(1)}}});
       }},
      {"arraySizeIdents", [](const TestUnit& u) { return next(u._arraySizeIdents); },
       [](const TestUnit& u) { return u.arraySizeIdents(Supply({6})); }},
      {"arraySizes", [](const TestUnit& u) { return keys(u._arraySizes); },
       [](const TestUnit& u) {
         return u.arraySizes({{ArraySizeExpr{5}, constant(3)}});
       }},
      {"addressTaken", [](const TestUnit& u) { return common::show(u._addressTaken); },
       [](const TestUnit& u) {
         return u.addressTaken({VarIdent{1}, VarIdent{2}});
       }},
      {"tagRecords", [](const TestUnit& u) { return std::to_string(u._tagRecords.size()); },
       [](const TestUnit& u) {
         // Only the number of entries is viewed, so the text goes from 0 to 1 whatever type is
         // mapped.
         return u.tagRecords({{TagIdent{1}, type_test::intType}});
       }},
      {"records",
       [](const TestUnit& u) {
         std::string out;
         for (const auto& [tag, fields] : u._records)
           out += std::to_string(tag.unTagIdent) + ":" + common::show(fields) + ";";
         return out;
       },
       [](const TestUnit& u) {
         return u.records(
             {{TagIdent{2}, {Field<QualType>{"a", type_test::intType, std::nullopt, false, 0}}}});
       }},
      {"sourceFiles", [](const TestUnit& u) { return common::show(u._sourceFiles); },
       [](const TestUnit& u) {
         return u.sourceFiles({"u.c", "u.h"});
       }},
      {"enumConstants",
       [](const TestUnit& u) {
         std::string out;
         for (const auto& [n, c] : u._enumConstants)
           out += std::to_string(n) + "=" + c.name + ";";
         return out;
       },
       [](const TestUnit& u) {
         return u.enumConstants({{0, EnumConst{"red", expr::Value{0}}}});
       }},
      {"usedFloatTypes", [](const TestUnit& u) { return common::show(u._usedFloatTypes); },
       [](const TestUnit& u) { return u.usedFloatTypes({"double"}); }},
      {"amigaLibraries", [](const TestUnit& u) { return common::show(u._amigaLibraries); },
       [](const TestUnit& u) { return u.amigaLibraries({"dos"}); }},
      {"requireNames",
       [](const TestUnit& u) {
         std::string out;
         for (const auto& s : u._requireNames)
           out += s.text() + ";";
         return out;
       },
       [](const TestUnit& u) { return u.requireNames({common::intern("printf")}); }},
      {"rtAttrPragmas", [](const TestUnit& u) { return common::show(u._rtAttrPragmas); },
       [](const TestUnit& u) { return u.rtAttrPragmas({rtAttr(RTAttrKey::Core, "nut")}); }},
  };
  return all;
}

// One text per row in row order, so that index i here belongs to rows()[i].
std::vector<std::string> viewAll(const TestUnit& u) {
  std::vector<std::string> out;
  for (const auto& row : rows())
    out.push_back(row.view(u));
  return out;
}

// The parameter is an index into rows().
class UnitAccessor : public testing::TestWithParam<std::size_t> {};

// With field 3, freeLabels, the text at index 3 goes from 1 to the next number of a supply from
// 50, and the other twenty texts must be equal before and after.
TEST_P(UnitAccessor, SetsOnlyItsField) {
  const std::size_t field = GetParam();
  const TestUnit base = emptyUnit();
  const std::vector<std::string> before = viewAll(base);
  const TestUnit changed = rows()[field].replace(base);
  const std::vector<std::string> after = viewAll(changed);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i == field)
      EXPECT_NE(after[i], before[i]) << rows()[i].name << " not set";
    else
      EXPECT_EQ(after[i], before[i]) << rows()[i].name << " changed";
  }
  // The setter works on a copy, so the unit it was called on must still give its first texts.
  EXPECT_EQ(viewAll(base), before) << "the unit read from changed";
}

// The range excludes its end and so runs from 0 to 20, one index per row. Row names become test
// names, which GoogleTest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryField, UnitAccessor, testing::Range<std::size_t>(0, 21),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return rows()[info.param].name;
                         });

// Ties the table to the bound of the range above: with fewer rows an index would run past the end,
// with more the last ones would go untested. A new field needs a row, a higher bound and a higher
// count here together.
TEST(Unit, HasTwentyOneFields) { EXPECT_EQ(rows().size(), 21u); }

TEST(Unit, AnEmptyUnitGivesBackWhatItWasGiven) {
  const TestUnit u = emptyUnit();
  EXPECT_TRUE(u._functions.empty());
  EXPECT_TRUE(u.extFunDecls().empty());
  EXPECT_TRUE(u.allFunDecls().empty());
  EXPECT_TRUE(u.variables().empty());
  EXPECT_TRUE(u.refExternals().empty());
  EXPECT_TRUE(u.initializers().empty());
  EXPECT_TRUE(u.arraySizes().empty());
  EXPECT_TRUE(u.addressTaken().empty());
  EXPECT_TRUE(u.tagRecords().empty());
  EXPECT_TRUE(u.records().empty());
  EXPECT_TRUE(u.sourceFiles().empty());
  EXPECT_TRUE(u.enumConstants().empty());
  EXPECT_TRUE(u.usedFloatTypes().empty());
  EXPECT_TRUE(u.amigaLibraries().empty());
  EXPECT_TRUE(u.requireNames().empty());
  EXPECT_TRUE(u.rtAttrPragmas().empty());
  EXPECT_EQ(next(u.freeLabels()), "1");
  // The accessor reads what the field holds.
  const TestUnit set = u.sourceFiles({"a.c"});
  EXPECT_EQ(set.sourceFiles(), set._sourceFiles);
}

} // namespace
} // namespace vornale::translator::compiler::il::translation_unit_test
