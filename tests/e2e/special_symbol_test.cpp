// The special names of section operators in an object that gorvel writes:
// the assembler makes them as the shared module does, and the module takes
// them apart again.

#include "file/elf/read.hpp"
#include "object/special_symbol.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace vornale::e2e {
namespace {

using translator::SectionOperator;
using translator::SectionOperatorKind;

TEST(SpecialSymbols, SectionOperatorsOfAnAssembledObjectCarryTheSharedNames) {
  ScratchDirectory dir("vornale-special-");
  // The first section applies .sectionStart to data_init before that section is opened, so the
  // operator must work on a name the assembler meets later.
  dir.write("m.s", "\t.section code\n"
                   "\t.con .sectionStart data_init\n"
                   "\t.con .sectionSize code\n"
                   "\trtn\n"
                   "\t.section data_init, data\n"
                   "\t.con 1\n");
  const Outcome assembled = dir.run("gorvel", {"m.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;

  const auto object = file::elf::readELF(translator::clang::Arch::ArchNut, std::nullopt,
                                         std::nullopt, "m.o", dir.read("m.o"));
  ASSERT_TRUE(object.has_value()) << object.error();
  // References and definitions go into one set because the check is about names alone: it holds
  // whichever of the two tables lists them.
  std::set<std::string> names;
  for (const auto& [name, symbol] : object->ec_refs)
    names.insert(name);
  for (const auto& [name, symbol] : object->ec_defs)
    names.insert(name);

  // Each row pairs an operator with the directive and section its name must split into:
  // SectionStart on data_init gives .sectionStart and data_init.
  const std::pair<SectionOperator<common::Bytes>, std::pair<std::string, std::string>> expected[] =
      {{{SectionOperatorKind::SectionStart, "data_init"}, {".sectionStart", "data_init"}},
       {{SectionOperatorKind::SectionSize, "code"}, {".sectionSize", "code"}}};
  for (const auto& [op, parts] : expected) {
    // The shared module builds the name here and the object must already contain it, so a naming
    // change on one side only shows up as a missing name. Splitting it must then give back both
    // parts.
    const common::Bytes name = translator::mkSectionSpecialSymbol(op);
    EXPECT_TRUE(names.contains(name)) << parts.first << " " << parts.second;
    EXPECT_EQ(translator::directiveSymbol(name), parts);
  }
}

} // namespace
} // namespace vornale::e2e
