/*
 * Checks how instructions and enum values are built from constructor descriptions. A Recorder
 * supplies the wrap and field steps to gunfold, answers each field with a sample value and logs
 * what it was handed, so a test can compare both the shown instruction and the order of the steps.
 * Most builds share one function-local builder, and the nested-instruction test adds a second with
 * another operand name. The last tests cover the way back from an instruction to its description,
 * and the enum counterpart.
 */
#include "translator/target/nut/construction.hpp"

#include "translator/target/nut/test_types.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vornale::translator::target::nut {
namespace construction_test {
namespace {

using testing::Directive;
using testing::Instr;
using testing::op;
using testing::Operand;
using Builder = Description<Instr>;

// The name is a fixed "C" because gunfold selects by index alone; the names seen in the wrap steps
// come from the selected alternative.
Constr algebraic(std::int64_t index, std::string dataType = "InstrNut") {
  return {AlgebraicConstr{index}, "C", std::move(dataType)};
}

// Records every step and supplies a sample value for each field; nested
// instructions are built as NOP with the builder handed to the step.
struct Recorder {
  // Both lists grow across builds made with the same recorder, so a test wanting a fresh log needs
  // a new Recorder.
  std::vector<std::string> steps;
  // Addresses, kept for identity checks; wrap steps add nothing here, so positions count fields
  // only.
  std::vector<const void*> descriptions;

  auto wrap() {
    return [this](const Constr& c) { steps.push_back("wrap " + c.name); };
  }

  // The lambda captures this, so the recorder must outlive the step. The field is logged before
  // its value is made, which puts an outer field ahead of anything nested in it.
  auto field() {
    return [this]<typename T>(const Description<T>& d) -> T {
      steps.push_back(std::string(d.typeName));
      descriptions.push_back(&d);
      // A nested build gets a silent wrap step, and constructor 55 (NOP) has no fields, so the
      // recursion ends there and only "InstrNut" is logged.
      if constexpr (std::is_same_v<T, Instr>)
        return d.gunfold(
            field(), [](const Constr&) {}, algebraic(55));
      else if constexpr (std::is_same_v<T, bool>)
        return true;
      else if constexpr (std::is_same_v<T, Reg>)
        return Reg::Reg_C;
      else if constexpr (std::is_same_v<T, Field>)
        return Field::Field_M;
      else if constexpr (std::is_same_v<T, Operand>)
        return op("o");
      else if constexpr (std::is_same_v<T, Directive>)
        return Directive{"END", {}};
      else
        return T{};
    };
  }

  Instr build(const Builder& builder, const Constr& c) {
    return builder.gunfold(field(), wrap(), c);
  }
};

// A builder cannot be copied, as its list descriptions point back into it, so one static instance
// is handed out by reference.
const Builder& builder() {
  static const Builder b({"Operand"}, {"Expr"}, {"Directive"});
  return b;
}

TEST(InstrNutConstruction, BuildsTheConstructorAtTheIndex) {
  Recorder r;
  EXPECT_EQ(common::show(r.build(builder(), algebraic(1))), "GO True o");
  EXPECT_EQ(r.steps, (std::vector<std::string>{"wrap GO", "truth value", "Operand"}));

  Recorder clr;
  // The description's data type is not checked: only its index counts.
  EXPECT_EQ(common::show(clr.build(builder(), algebraic(4, "Other"))), "CLR c m");
  EXPECT_EQ(clr.steps, (std::vector<std::string>{"wrap CLR", "Reg", "Field"}));
}

TEST(InstrNutConstruction, ConstructorsWithoutFieldsGetTheWrapStepAlone) {
  Recorder r;
  EXPECT_EQ(common::show(r.build(builder(), algebraic(93))), "Empty");
  EXPECT_EQ(r.steps, std::vector<std::string>{"wrap Empty"});
}

TEST(InstrNutConstruction, EveryOtherIndexBuildsADirective) {
  // There are 94 constructors. Index 94 fails the test index < 94 and so reaches tag 93 through
  // the same fallback as 0, -1 and 95.
  for (std::int64_t index : {std::int64_t{94}, std::int64_t{0}, std::int64_t{-1}, std::int64_t{95},
                             std::numeric_limits<std::int64_t>::max()}) {
    Recorder r;
    EXPECT_EQ(common::show(r.build(builder(), algebraic(index))), "DIRECTIVE END") << index;
    EXPECT_EQ(r.steps, (std::vector<std::string>{"wrap DIRECTIVE", "Directive"})) << index;
  }
}

TEST(InstrNutConstruction, FieldsGetTheDescriptionsOfTheirKinds) {
  Recorder selp;
  // The optional list falls to the recorder's T{} branch, which gives an empty optional, shown as
  // Nothing.
  EXPECT_EQ(common::show(selp.build(builder(), algebraic(31))), "SELP Nothing o");
  EXPECT_EQ(selp.steps,
            (std::vector<std::string>{"wrap SELP", "optional list of InstrNut", "Operand"}));

  Recorder name;
  name.build(builder(), algebraic(86));
  EXPECT_EQ(name.steps, (std::vector<std::string>{"wrap NAME", "text",
                                                  "optional pair of 64-bit signed integers"}));

  // One recorder serves five builds, so the expected steps are their logs joined in call order.
  Recorder other;
  other.build(builder(), algebraic(90));
  other.build(builder(), algebraic(91));
  other.build(builder(), algebraic(85));
  other.build(builder(), algebraic(72));
  other.build(builder(), algebraic(60));
  EXPECT_EQ(other.steps,
            (std::vector<std::string>{"wrap Equ", "Symbol", "Expr", "wrap Public", "list of Symbol",
                                      "wrap CON", "list of Operand", "wrap INVALID",
                                      "16-bit unsigned integer", "wrap ENROM", "machine integer"}));
}

TEST(InstrNutConstruction, NestedInstructionsAreDescribedByTheSameBuilder) {
  const Builder words({"Word"}, {"Expr"}, {"Directive"});
  for (const Builder* b : {&builder(), &words}) {
    Recorder r;
    EXPECT_EQ(common::show(r.build(*b, algebraic(78))), "DisasmWrapper NOP NOP 0");
    EXPECT_EQ(r.steps, (std::vector<std::string>{"wrap DisasmWrapper", "InstrNut", "InstrNut",
                                                 "machine integer"}));
    // Compares addresses, since both builders carry the same type name and the text log could not
    // tell them apart.
    EXPECT_EQ(r.descriptions[0], b);
    EXPECT_EQ(r.descriptions[1], b);
  }
  Recorder word;
  word.build(words, algebraic(18));
  EXPECT_EQ(word.steps, (std::vector<std::string>{"wrap PT", "Word"}));
}

TEST(InstrNutConstruction, RefusesConstructorsThatAreNotAlgebraic) {
  Recorder r;
  const Constr literal{IntConstr{common::Integer(4)}, "4", "Integer"};
  try {
    r.build(builder(), literal);
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // does not see it.
    FAIL() << "no failure";
  } catch (const common::ProgramError& e) {
    EXPECT_STREQ(e.what(), "vornale::translator::target::nut::constrIndex is not supported for "
                           "Integer, as it is not an algebraic data type.");
  }
  // The log stays empty because gunfold calls constrIndex before the wrap step.
  EXPECT_TRUE(r.steps.empty());
}

TEST(InstrNutConstruction, InstructionsDescribeTheirConstructor) {
  const Constr clr = toConstr(Instr{CLR{Reg::Reg_A, Field::Field_W}});
  EXPECT_EQ(constrIndex(clr), 4);
  EXPECT_EQ(clr.name, "CLR");
  EXPECT_EQ(clr.dataTypeName, "InstrNut");
  EXPECT_EQ(constrIndex(toConstr(Instr{DIRECTIVE<Directive>{}})), 94);
  EXPECT_EQ(toConstr(Instr{HPIL_C<Operand>{op("1")}}).name, "HPIL_C");
}

TEST(EnumConstruction, IndexesOutsideTheRangeBuildTheLastValue) {
  EXPECT_EQ(gunfoldEnum<Reg>(algebraic(1)), Reg::Reg_A);
  // Reg has 21 values: index 20 still maps to position 19, while 21 is no longer below the count
  // and yields the last value.
  EXPECT_EQ(gunfoldEnum<Reg>(algebraic(20)), Reg::BankStatus);
  EXPECT_EQ(gunfoldEnum<Reg>(algebraic(21)), Reg::Reg_SP);
  EXPECT_EQ(gunfoldEnum<Reg>(algebraic(0)), Reg::Reg_SP);
  EXPECT_EQ(gunfoldEnum<Field>(algebraic(12)), Field::Field_ST);
  EXPECT_EQ(gunfoldEnum<Field>(algebraic(-5)), Field::Field_NIL);
  EXPECT_THROW(gunfoldEnum<Field>(Constr{CharConstr{U'a'}, "'a'", "Char"}), common::ProgramError);
}

} // namespace
} // namespace construction_test
} // namespace vornale::translator::target::nut
