/*
 * Pins down the exact text printed for the resources of an inline assembly slice, alone and inside
 * a list, using a key type whose output reveals the precedence it was given. The last test fills
 * an InlineAssembler with small lambdas and checks that their results come back through its
 * function members, including a call whose instruction is rebuilt from its own target.
 */
#include "translator/compiler/lowil/inline_assembler/data.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::lowil::data_test {
namespace {

// A register-class key that shows as a constructor with an argument, so
// that the precedence its printer receives is visible.
struct Key {
  int n;
};
// Found by argument-dependent lookup from the generic printers, so it has to stay in the namespace
// of Key.
void showsPrec(std::string& out, int prec, const Key& k) {
  common::showConstructor(out, prec, "K", k.n);
}

using Resources = AssemblySliceResources<Key>;

TEST(AssemblySliceResources, ShowsItsRecordForm) {
  struct Row {
    const char* name;
    Resources resources;
    int prec;
    const char* text;
  };
  // The record gains parentheses at precedence 11 but not at 10. Keys print as K 1 without
  // parentheses, since pairs and lists show their elements at precedence 0, while the
  // constructor's own negative argument is wrapped, as in K (-2). Quotes and backslashes in names
  // come out escaped.
  const std::vector<Row> rows = {
      {"empty",
       {},
       0,
       "AssemblySliceResources {outputResources = [], inputResources = [], clobbered = []}"},
      {"precedence 10",
       {},
       10,
       "AssemblySliceResources {outputResources = [], inputResources = [], clobbered = []}"},
      {"precedence 11",
       {},
       11,
       "(AssemblySliceResources {outputResources = [], inputResources = [], clobbered = []})"},
      {"keys at precedence 0",
       {{{"=r", Key{1}}, {"=m", Key{-2}}}, {{"r", Key{3}}}, {Key{4}, Key{5}}},
       0,
       "AssemblySliceResources {outputResources = [(\"=r\",K 1),(\"=m\",K (-2))], "
       "inputResources = [(\"r\",K 3)], clobbered = [K 4,K 5]}"},
      {"escaped names",
       {{{"a\"b", Key{1}}}, {{"c\\d", Key{2}}}, {}},
       0,
       "AssemblySliceResources {outputResources = [(\"a\\\"b\",K 1)], "
       "inputResources = [(\"c\\\\d\",K 2)], clobbered = []}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(common::showPrec(row.prec, row.resources), row.text);
  }
}

TEST(AssemblySliceResources, ListShowsEachRecordAtPrecedenceZero) {
  // The second element sets only the clobbered keys; its empty braces stand for the outputs and
  // inputs.
  const std::vector<Resources> list = {{}, {{}, {}, {Key{1}}}};
  EXPECT_EQ(common::show(list),
            "[AssemblySliceResources {outputResources = [], inputResources = [], clobbered = []},"
            "AssemblySliceResources {outputResources = [], inputResources = [], clobbered = [K "
            "1]}]");
}

template <typename O> struct Instr {
  std::string mnemonic;
  O operand;
};

TEST(InlineAssembler, RecognisesBranchesThroughTheTargetsFunctions) {
  using Branch = InlineBranch<Instr, char, int>;
  // The lambdas fill the members by position: expandToPseudo, applyVolatile, then
  // branchInstruction.
  const InlineAssembler<Instr, char, int, std::string> assembler{
      [](const Instr<std::string>& i) {
        return Instr<std::string>{i.mnemonic + ".p", i.operand};
      },
      [](const int& op) { return -op; },
      [](const Instr<int>& i) -> std::optional<Branch> {
        if (i.mnemonic == "jc")
          return InlineCondJumpElsewhere<char>{'c'};
        // The operand travels as the target expression, and the builder turns such an expression
        // back into an instruction.
        if (i.mnemonic == "call")
          return InlineCall<Instr, char, int>{
              [](const expr::Expr& e) {
                // The result of get is dereferenced unchecked, which holds here because the target
                // passed in is an expr::Value.
                return Instr<int>{"call", int(e.get<expr::Value>()->value)};
              },
              expr::Value{i.operand}};
        return std::nullopt;
      }};
  EXPECT_EQ(assembler.expandToPseudo({"ld", "x"}).mnemonic, "ld.p");
  EXPECT_EQ(assembler.applyVolatile(3), -3);
  EXPECT_FALSE(assembler.branchInstruction({"nop", 0}));
  const auto cond = assembler.branchInstruction({"jc", 0});
  ASSERT_TRUE(cond);
  EXPECT_EQ(std::get<InlineCondJumpElsewhere<char>>(*cond).condition, 'c');
  const auto call = assembler.branchInstruction({"call", 12});
  ASSERT_TRUE(call);
  // Index 3 is InlineCall; InlineInstrJump at index 2 has the same fields, so only the alternative
  // tells a call from a jump.
  ASSERT_EQ(call->index(), 3U);
  const auto& c = std::get<InlineCall<Instr, char, int>>(*call);
  // Operand 12 becomes the target Value{12}, and the builder reads 12 back from it.
  EXPECT_EQ(c.instruction(c.target).operand, 12);
}

} // namespace
} // namespace vornale::translator::compiler::lowil::data_test
