/*
 * Checks the text the Intel HEX and S-record writers make, and the helpers that turn sections and
 * scatter copies into runs of bytes. A table of cases pairs memories, scatter memories and an
 * entry address with the exact records expected; one parameterised test sends each case through
 * the writer its format selects and compares the whole text. The remaining tests call sectionRuns
 * and firstAddressAbove directly, for nesting, repeated copies, cycles, unknown names and address
 * limits. The tests share nothing but the constant strings and the case table.
 */
#include "linker/output/text_image.hpp"

#include "common/exception.hpp"
#include "linker/output/intel_hex.hpp"
#include "linker/output/s_record.hpp"
#include "linker/output/text_image_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace text_image_test {
namespace {

using namespace testing;
using common::options::OutputFormat;

// This string and the two below must stay above writerCases, which copies them during static
// initialisation; that runs in order of definition within a file.
const std::string s19Header =
    "S0240000484452202D2047656E65726174656420627920566F726E616C65206D6F726B696E5F";
// The same data with a three-byte address: the count rises from 24 to 25 and the added address
// byte is zero, so the checksum falls by one, from 5F to 5E.
const std::string s28Header =
    "S025000000484452202D2047656E65726174656420627920566F726E616C65206D6F726B696E5E";
// With a four-byte address the count is 26 and the checksum 5D.
const std::string s37Header =
    "S02600000000484452202D2047656E65726174656420627920566F726E616C65206D6F726B696E5D";

// Ends each record with a newline, the last one too, so a writer that left out the final newline
// would fail the comparison.
std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records)
    text += record + "\n";
  return text;
}

// The text the writer of the format makes, for a 16-bit target.
std::string written(OutputFormat format, const std::vector<Mem>& memories,
                    const std::vector<Mem>& scatter, std::optional<std::uint64_t> entry) {
  // Built from the case's scatter memories so that the writer can look up by name what a copyOf
  // section stands for.
  const ScatterMemories copies = scatterMemories(scatter);
  const auto text =
      format == OutputFormat::IntelHex
          ? dumpIntelHexProgram(memories, copies, entry, 1)
          : dumpSRecordProgram(common::BitSize{16}, "morkin", memories, copies, entry, format);
  // The error is read only when the check fails, since the streamed part is not evaluated
  // otherwise. The empty text returned then fails the caller's comparison as well, because each
  // case expects at least one record.
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("");
}

// One row of the table. The rows are aggregate initialisers, so the order of the fields matters;
// the scatter memories come last with a default so that rows without copies can leave them out.
struct WriterCase {
  // Becomes the suffix of the test's name, so it must be unique and made of characters GoogleTest
  // accepts there.
  std::string name;
  OutputFormat format;
  // A memory made by filled supplies one block of contents from its low address, while one made by
  // holding supplies its sections one by one, in the order given and not by address.
  std::vector<Mem> memories;
  // Without an entry the hex text has no start record, while the S-record text still ends with a
  // termination record whose address is zero: S9030000FC instead of S9031000EC for 0x1000.
  std::optional<std::uint64_t> entry;
  // Checksums are part of the expected text. For :03010000616263D6 the bytes add up to 0x12A, and
  // D6 is the two's complement of 2A. For S1061000010203E3 they add up to 0x1C, and E3 is the
  // one's complement of that.
  std::vector<std::string> records;
  std::vector<Mem> scatter = {};
};

// The byte layouts of both writers, case by case.
const std::vector<WriterCase> writerCases = {
    {"HexNothing", OutputFormat::IntelHex, {}, std::nullopt, {":00000001FF"}},
    {"HexEntryOnly", OutputFormat::IntelHex, {}, 0x1234, {":0400000500001234B1", ":00000001FF"}},
    {"HexWidestEntry",
     OutputFormat::IntelHex,
     {},
     0xFFFFFFFF,
     {":04000005FFFFFFFFFB", ":00000001FF"}},
    {"HexTextAt0100",
     OutputFormat::IntelHex,
     {holding({placed(0x0100, "abc")})},
     std::nullopt,
     {":020000040000FA", ":03010000616263D6", ":00000001FF"}},
    {"HexFilledAcross64KiB",
     OutputFormat::IntelHex,
     {filled(0xFFF0, counting(40))},
     std::nullopt,
     {":020000040000FA", ":10FFF000000102030405060708090A0B0C0D0E0F89", ":020000040001F9",
      ":18000000101112131415161718191A1B1C1D1E1F202122232425262754", ":00000001FF"}},
    {"Hex32BytesOneRecord33Two",
     OutputFormat::IntelHex,
     {holding({placed(0x1000, counting(32))}), holding({placed(0x1000, counting(33))})},
     std::nullopt,
     {":020000040000FA",
      ":20100000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FE0",
      ":020000040000FA",
      ":20100000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FE0",
      ":0110200020AF", ":00000001FF"}},
    {"HexFilledEmptyAddsNothing",
     OutputFormat::IntelHex,
     {filled(0x1000, "")},
     std::nullopt,
     {":00000001FF"}},
    // An empty section in another segment neither writes nor changes the
    // segment; a section in another segment announces it.
    {"HexSegmentsOfSections",
     OutputFormat::IntelHex,
     {holding({placed(0x0200, "\x01\x02"), placed(0x30000, ""), placed(0x0300, "\x03"),
               placed(0x00020000, "\x04")})},
     std::nullopt,
     {":020000040000FA", ":020200000102F9", ":0103000003F9", ":020000040002F8", ":0100000004FB",
      ":00000001FF"}},
    {"HexEachMemoryAnnouncesItsSegment",
     OutputFormat::IntelHex,
     {holding({placed(0x0200, "\x01\x02")}), filled(0x0300, "\x03")},
     std::nullopt,
     {":020000040000FA", ":020200000102F9", ":020000040000FA", ":0103000003F9", ":00000001FF"}},
    {"HexSectionsInTheirOrder",
     OutputFormat::IntelHex,
     {holding({placed(0x2000, "\x01\x02\x03"), placed(0x1000, "\x04\x05")})},
     std::nullopt,
     {":020000040000FA", ":03200000010203D7", ":021000000405E5", ":00000001FF"}},
    // The copy of the section at 0x4010 of RAM (from 0x4000) lies at 0x9010.
    {"HexScatterCopyAtItsAddress",
     OutputFormat::IntelHex,
     {holding({placed(0x9000, "\x01"), copyOf("RAM", 0x9000)})},
     std::nullopt,
     {":020000040000FA", ":01900000016E", ":0290100061629B", ":00000001FF"},
     {scattered("RAM", 0x4000, {placed(0x4010, "ab")})}},
    {"S19FilledWithEntry",
     OutputFormat::S19,
     {filled(0x1000, "\x01\x02\x03")},
     0x1000,
     {s19Header, "S1061000010203E3", "S5030001FB", "S9031000EC"}},
    {"S19WithoutEntry",
     OutputFormat::S19,
     {filled(0x1000, "\x01\x02\x03")},
     std::nullopt,
     {s19Header, "S1061000010203E3", "S5030001FB", "S9030000FC"}},
    {"S19ThirtyThreeBytes",
     OutputFormat::S19,
     {holding({placed(0x1000, counting(33))})},
     std::nullopt,
     {s19Header, "S1231000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FDC",
      "S104102020AB", "S5030002FA", "S9030000FC"}},
    {"S28",
     OutputFormat::S28,
     {holding({placed(0x012345, "\xAA\xBB")})},
     0x012345,
     {s28Header, "S206012345AABB2B", "S5030001FB", "S80401234592"}},
    {"S37",
     OutputFormat::S37,
     {holding({placed(0x80000000, "\xFF")})},
     0x80000000,
     {s37Header, "S30680000000FF7A", "S5030001FB", "S705800000007A"}},
    {"S19NoData",
     OutputFormat::S19,
     {holding({placed(0x1000, "")})},
     std::nullopt,
     {s19Header, "S5030000FC", "S9030000FC"}},
    {"S19SectionsInTheirOrder",
     OutputFormat::S19,
     {holding({placed(0x2000, "\x01\x02\x03"), placed(0x1000, "\x04\x05")})},
     std::nullopt,
     {s19Header, "S1062000010203D3", "S10510000405E1", "S5030002FA", "S9030000FC"}},
    {"SRecordOf16BitTarget",
     OutputFormat::SREC,
     {filled(0x1000, "\x01\x02\x03")},
     0x1000,
     {s19Header, "S1061000010203E3", "S5030001FB", "S9031000EC"}},
    {"S19ScatterCopyAtItsAddress",
     OutputFormat::S19,
     {holding({copyOf("RAM", 0x9000)})},
     std::nullopt,
     {s19Header, "S1059010616297", "S5030001FB", "S9030000FC"},
     {scattered("RAM", 0x4000, {placed(0x4010, "ab")})}},
};

class WriterVectors : public ::testing::TestWithParam<WriterCase> {};

// Compares the complete text, so a missing, extra or misplaced record fails just as a wrong byte
// does.
TEST_P(WriterVectors, WriteTheRecords) {
  const WriterCase& c = GetParam();
  EXPECT_EQ(written(c.format, c.memories, c.scatter, c.entry), lines(c.records));
}

INSTANTIATE_TEST_SUITE_P(TextImages, WriterVectors, ::testing::ValuesIn(writerCases),
                         [](const auto& info) { return info.param.name; });

// Each level moves a section by its offset from the start of the memory copied. "b" lies 4 above
// the start of B, which puts it at 0x4084 in A; that is 0x84 above the start of A, hence 0x9084 in
// the result.
TEST(SectionRuns, NestedCopiesLieWhereTheirOuterCopyPutsThem) {
  // ROM copies A (from 0x4000) at 0x9000; A copies B (from 0x6000) at 0x4080.
  const std::vector<Mem> scatter = {
      scattered("A", 0x4000, {placed(0x4000, "a"), copyOf("B", 0x4080)}),
      scattered("B", 0x6000, {placed(0x6004, "b")})};
  const ScatterMemories copies = scatterMemories(scatter);
  EXPECT_EQ(sectionRuns({copyOf("A", 0x9000), placed(0x9100, "c")}, copies),
            (MemoryRuns{{0x9000, "a"}, {0x9084, "b"}, {0x9100, "c"}}));
}

// The cycle check may only look at the copies being expanded at the moment. Refusing each memory
// met before would reject the second, independent copy of A. The byte at offset 1 of A appears at
// 0x101 and again at 0x201.
TEST(SectionRuns, OneMemoryCopiedTwiceIsNoCycle) {
  const ScatterMemories copies =
      scatterMemories(std::vector<Mem>{scattered("A", 0x4000, {placed(0x4001, "a")})});
  EXPECT_EQ(sectionRuns({copyOf("A", 0x100), copyOf("A", 0x200)}, copies),
            (MemoryRuns{{0x101, "a"}, {0x201, "a"}}));
}

// A copies B and B copies A, so the expansion would never end without a check.
TEST(SectionRuns, ACopyThatLeadsBackIsAnInternalError) {
  const ScatterMemories copies =
      scatterMemories(std::vector<Mem>{scattered("A", 0x4000, {copyOf("B", 0x4000)}),
                                       scattered("B", 0x5000, {copyOf("A", 0x5000)})});
  try {
    sectionRuns({copyOf("A", 0x100)}, copies);
    FAIL() << "no internal error";
  } catch (const common::MyException& e) {
    // The text is compared and not just the exception type, since the message must name the memory
    // at which the cycle closes: A, the one entered first.
    EXPECT_EQ(std::string(e.what()), "internal error: scatter reference cycle through memory 'A'");
  }
}

TEST(SectionRuns, ACopyOfAnUnknownMemoryIsAnInternalError) {
  // The empty set of scatter memories leaves the name A without an entry.
  EXPECT_THROW(sectionRuns({copyOf("A", 0x100)}, {}), common::MyException);
}

// The second run covers 0xFFF8 to 0x10007. With the limit 0xFFFF the answer lies inside that run,
// at 0x10000, and not at its start. With the limit 0x10007 the last byte sits exactly on the
// limit, which is allowed. A run that begins beyond the limit yields its own start.
TEST(FirstAddressAbove, NamesTheFirstByteBeyondTheLimit) {
  const Bytes sixteen = counting(0x10);
  const std::vector<MemoryRuns> runs = {{{0xFFF0, sixteen}}, {{0xFFF8, sixteen}}};
  EXPECT_EQ(firstAddressAbove(runs, 0xFFFF), 0x10000u);
  EXPECT_EQ(firstAddressAbove(runs, 0x10007), std::nullopt);
  EXPECT_EQ(firstAddressAbove({{{0x20000, "x"}}}, 0xFFFF), 0x20000u);
}

} // namespace
} // namespace text_image_test
} // namespace vornale::translator::linker
