/*
 * Checks that hunk output moves the memory starting at the program start to the front, that a
 * start inside a memory but past its first address is refused, and that the writer inputs do this
 * work only on request. A table drives entryMemoryFirst directly; two further tests go through
 * writerInputs and read its link result and cross reference. The cases share one constant list of
 * memories, so an expected order differs only through the format and the start symbol.
 */
#include "linker/output/writer_inputs.hpp"

#include "common/exception.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "object/nut/options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace writer_inputs_test {
namespace {

using common::options::OutputFormat;
using testing::Mem;

// What the writer inputs read of placement's result.
struct LinkResultStandIn {
  std::vector<Mem> finalMemories;
  file::elf::ExecutableSymbolMap outputSymbols;
};

// Both bounds belong to the range: 0x0fff, the last address of A, still counts as inside A in the
// table below.
Mem memoryAt(const std::string& name, std::uint64_t first, std::uint64_t last) {
  Mem m = testing::memory(name, testing::nearData);
  m.m_range = AddressRange{first, last};
  return m;
}

file::elf::ExecutableSymbolMap startAt(std::uint64_t address) {
  file::elf::ExecutableSymbolTableEntry start =
      file::elf::SymbolEntry<common::Bytes, file::elf::SectionIndex>{
          "__program_start", address, 0, translator::SymbolBinding{}, std::nullopt, {}, "a.o"};
  return {{"__program_start", start}};
}

std::vector<std::string> names(const std::vector<Mem>& memories) {
  std::vector<std::string> out;
  for (const Mem& m : memories)
    out.push_back(memoryName(m));
  return out;
}

// C and D start at the same address and D lies within C, so 0x4000 is the first address of two
// memories at once. No range covers 0x9000, which serves as the address in no memory.
const std::vector<Mem> placed = {memoryAt("A", 0x0000, 0x0fff), memoryAt("B", 0x1000, 0x1fff),
                                 memoryAt("C", 0x4000, 0x4fff), memoryAt("D", 0x4000, 0x40ff)};

struct OrderCase {
  std::string name;
  std::optional<OutputFormat> format;
  file::elf::ExecutableSymbolMap symbols;
  std::vector<std::string> order; // empty: the entry point error
  // Read only when order is empty; the other rows leave it blank.
  std::string errorMemory;
};

class EntryMemoryFirst : public ::testing::TestWithParam<OrderCase> {};

TEST_P(EntryMemoryFirst, OrdersTheMemoriesForHunkOutputOnly) {
  const OrderCase& c = GetParam();
  target::nut::NutOptions options = target::nut::defaultOptionsNut();
  options._optOutputFormat = c.format;
  const LinkResultStandIn result{placed, c.symbols};
  if (c.order.empty()) {
    try {
      (void)entryMemoryFirst(options, result);
      // Reached only when the call returned; without it a missing exception would let the row
      // pass.
      ADD_FAILURE() << "no error";
    } catch (const common::MyException& e) {
      EXPECT_EQ(std::string(e.what()),
                "fatal error: program entry point needs to be at the first address in its "
                "memory '" +
                    c.errorMemory + "'");
    }
    return;
  }
  EXPECT_EQ(names(entryMemoryFirst(options, result).finalMemories), c.order);
}

// The start name is present but maps to a section operator instead of a symbol entry; the memories
// are then expected to keep their order.
const file::elf::ExecutableSymbolMap sectionOperatorStart = {
    {"__program_start",
     file::elf::SectionOperatorEntry<common::Bytes>{translator::SectionOperator<common::Bytes>{}}}};

// A start at 0x1004 lies in B (0x1000 to 0x1fff) but past its first address, so the row expects an
// error naming B; with Intel hex output the same start changes nothing. At 0x4000 C and D move
// ahead of A and B, and each pair keeps its order.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryMemoryFirst,
    ::testing::Values(
        OrderCase{"StartOfTheThirdAndFourthComeFirst",
                  OutputFormat::Hunk,
                  startAt(0x4000),
                  {"C", "D", "A", "B"},
                  ""},
        OrderCase{
            "StartOfTheSecond", OutputFormat::Hunk, startAt(0x1000), {"B", "A", "C", "D"}, ""},
        OrderCase{"InsideAMemory", OutputFormat::Hunk, startAt(0x1004), {}, "B"},
        OrderCase{"AtTheLastAddress", OutputFormat::Hunk, startAt(0x0fff), {}, "A"},
        OrderCase{"InNoMemory", OutputFormat::Hunk, startAt(0x9000), {"A", "B", "C", "D"}, ""},
        OrderCase{"NoStartSymbol", OutputFormat::Hunk, {}, {"A", "B", "C", "D"}, ""},
        OrderCase{"StartIsASectionOperator",
                  OutputFormat::Hunk,
                  sectionOperatorStart,
                  {"A", "B", "C", "D"},
                  ""},
        OrderCase{"OtherFormatInsideAMemory",
                  OutputFormat::IntelHex,
                  startAt(0x1004),
                  {"A", "B", "C", "D"},
                  ""},
        OrderCase{"NoFormatAtAStart", std::nullopt, startAt(0x4000), {"A", "B", "C", "D"}, ""}),
    [](const auto& info) { return info.param.name; });

TEST(WriterInputs, DeriveTheLinkResultOnlyWhenAWriterAsksForIt) {
  target::nut::NutOptions options = target::nut::defaultOptionsNut();
  options._optOutputFormat = OutputFormat::Hunk;
  const TreeShakeSelection shaken{};
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  // Hunk output refuses a start at 0x1004, yet building the inputs here must not throw; the error
  // may appear only when get is called.
  const auto inputs =
      writerInputs<testing::NoReloc>(options, translator::clang::Arch::ArchNut, termination, shaken,
                                     LinkResultStandIn{placed, startAt(0x1004)});
  EXPECT_EQ(inputs.architecture, translator::clang::Arch::ArchNut);
  EXPECT_THROW((void)inputs.linkResult.get(), common::MyException);
  // The cross reference reads the reordered memories: the same failure.
  EXPECT_THROW((void)inputs.crossReference.get(), common::MyException);
}

TEST(WriterInputs, CrossReferenceSeesTheReorderedMemories) {
  target::nut::NutOptions options = target::nut::defaultOptionsNut();
  options._optOutputFormat = OutputFormat::Hunk;
  const TreeShakeSelection shaken{};
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  const auto inputs =
      writerInputs<testing::NoReloc>(options, translator::clang::Arch::ArchNut, termination, shaken,
                                     LinkResultStandIn{placed, startAt(0x1000)});
  // Only B starts at 0x1000, so it moves to the front and the others follow in their old order.
  EXPECT_EQ(names(inputs.linkResult.get().finalMemories),
            (std::vector<std::string>{"B", "A", "C", "D"}));
  EXPECT_TRUE(inputs.crossReference.get().xr_objects.empty());
  EXPECT_FALSE(inputs.boardSupport.has_value());
}

} // namespace
} // namespace writer_inputs_test
} // namespace vornale::translator::linker
