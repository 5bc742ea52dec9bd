// The back end's switch tables for the Nut, assembled for real: each item of
// a table becomes a line of Nut assembly, a `.con` over the label or value
// expression (one word an entry), with the table symbol on the first line
// and the labels defined in the same source. The object's words and
// relocations then show the table's layout.

#include "tools/gorvel/gorvel.hpp"

#include "file/elf/read.hpp"
#include "translator/compiler/lowil/switch_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::tools::gorvel {
namespace {

namespace compiler = translator::compiler;
namespace expr = translator::expr;
using compiler::Label;
using compiler::QualType;
using translator::assembler::ErrorASI;
using Result = translator::assembler::ResultASI<int>;

// A line of assembly stands in the result as its text.
using Line = std::string;

const QualType wordType = compiler::type_test::plain(compiler::Signed{
    common::BitSize{16}, translator::clang::IntegerKind::IntegerShort, std::nullopt});

std::string labelName(const Label& label) { return "L" + std::to_string(label.number); }

std::string operand(const expr::Expr& e) {
  if (const auto* value = e.get<expr::Value>())
    return std::to_string(value->value);
  return e.get<expr::Identifier>()->name.text();
}

compiler::lowil::SwitchHelpers<Line, int> nutHelpers() {
  return {
      [](const Label& label) { return expr::Identifier{common::intern(labelName(label))}; },
      [](const translator::assembler::Directive&) -> Result {
        return translator::assembler::EmptyASI{};
      },
      [](const Line& line) -> Result { return ErrorASI{"        " + line}; },
      [](const std::optional<common::Symbol>& symbol, const Line& line) -> Result {
        return ErrorASI{symbol->text() + ": " + line};
      },
      [](const QualType&, const std::vector<expr::Expr>& es) {
        std::vector<Line> lines;
        for (const expr::Expr& e : es)
          lines.push_back(".con    " + operand(e));
        return lines;
      },
      [](const expr::Expr& e) { return e; },
      wordType,
      [](const QualType&) { return common::BitSize{16}; },
  };
}

// A switch that breaks to `breakLabel`, with an explicit default when one
// is given; a value table names the value type.
compiler::XSwitchData<Label> switchData(const std::vector<std::pair<std::int64_t, Label>>& cases,
                                        Label breakLabel, std::optional<Label> explicitDefault,
                                        bool valueTable) {
  compiler::XSwitchData<Label> data = compiler::newSwitchData(breakLabel);
  if (valueTable)
    data._valueType = wordType;
  for (const auto& [value, label] : cases)
    data = compiler::addCaseLabel(label, value, std::move(data));
  if (explicitDefault)
    data = compiler::addDefaultLabel(*explicitDefault, std::move(data));
  return data;
}

// The table in its own section, then every label it may name as a
// one-word routine of the code section.
std::string source(const std::vector<Result>& table, const std::vector<Label>& labels) {
  std::string text = "        .section SwitchTable\n";
  for (const Result& result : table)
    text += std::get<ErrorASI>(result).text + "\n";
  text += "        .section Code\n";
  for (const Label& label : labels)
    text += labelName(label) + ":  rtn\n";
  return text;
}

struct Reference {
  std::uint64_t word;
  std::string symbol;
  bool operator==(const Reference&) const = default;
};

struct Assembled {
  std::vector<std::uint16_t> words;
  std::vector<Reference> references;
  std::optional<std::uint64_t> tableSymbol;
};

// The table section's words and the relocations that fill them, by word.
Assembled assemble(const std::string& text) {
  const MemoryAssembly assembly = assembleInMemory(text);
  EXPECT_EQ(assembly.errors, 0u) << text;
  const auto contents = file::elf::readELF(translator::clang::Arch::ArchNut, std::nullopt,
                                           std::nullopt, "table.o", assembly.object);
  EXPECT_TRUE(contents.has_value()) << text;
  Assembled result;
  if (!contents)
    return result;
  for (const auto& [type, sections] : contents->ec_sectionsByType)
    for (const auto& [number, header] : sections) {
      if (header.sh_name != "SwitchTable")
        continue;
      const std::string& bytes = header.sh_data;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        result.words.push_back(
            static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                       static_cast<unsigned char>(bytes[i + 1])));
      if (const auto found = contents->ec_relocations.find(number);
          found != contents->ec_relocations.end())
        for (const auto& relocation : found->second) {
          EXPECT_EQ(relocation.r_addend, 0);
          result.references.push_back({relocation.r_offset / 2, relocation.r_symtab_index.st_name});
        }
    }
  if (const auto symbol = contents->ec_defs.find("TABLE"); symbol != contents->ec_defs.end())
    result.tableSymbol = symbol->second.st_value;
  return result;
}

TEST(NutSwitchTables, AssembleToTheirLayout) {
  const Label a{1}, b{2}, x{3}, d{4}, e{5};
  struct Case {
    const char* what;
    compiler::XSwitchData<Label> data;
    std::vector<Label> labels;
    std::vector<std::uint16_t> words;
    std::vector<Reference> references;
  };
  const std::vector<Case> cases = {
      // Values 1 to 4, the gaps taking the break label: A, X, X, B.
      {"jump table",
       switchData({{1, a}, {4, b}}, x, std::nullopt, false),
       {a, b, x},
       {0, 0, 0, 0},
       {{0, "L1"}, {1, "L3"}, {2, "L3"}, {3, "L2"}}},
      // One case: one entry, the default unused.
      {"one-entry jump table", switchData({{5, a}}, e, d, false), {a, d, e}, {0}, {{0, "L1"}}},
      // The count less one, the default, then the cases by unsigned value:
      // 1 before -1, which is the word 0x3ff.
      {"value table",
       switchData({{-1, a}, {1, b}}, e, d, true),
       {a, b, d, e},
       {1, 0, 1, 0, 0x3ff, 0},
       {{1, "L4"}, {3, "L2"}, {5, "L1"}}},
  };
  const common::Symbol table = common::intern("TABLE");
  for (const Case& c : cases) {
    const auto results = compiler::lowil::standardSwitchTables(nutHelpers(), table, c.data);
    const Assembled assembled = assemble(source(results, c.labels));
    EXPECT_EQ(assembled.words, c.words) << c.what;
    EXPECT_EQ(assembled.references, c.references) << c.what;
    EXPECT_EQ(assembled.tableSymbol, std::optional<std::uint64_t>{0}) << c.what;
  }
}

} // namespace
} // namespace vornale::tools::gorvel
