/*
 * Checks the Intel HEX writer in two ways: against exact texts and errors written out here, and
 * against outside tools that read the file back. The direct tests cover the 2^32 limit and the
 * scaling from address units to bytes. The tool tests write the text and the raw image into a
 * scratch directory, then let objcopy or srecord rebuild the bytes, so a mistake shared by writer
 * and expectation would still show. The last test does the same for a memory with gaps and a
 * scatter copy.
 */
#include "linker/output/intel_hex.hpp"

#include "linker/output/text_image_test_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace intel_hex_test {
namespace {

using namespace testing;

// Uses byte-wide units, so addresses reach the check unscaled. An unexpected success is recorded
// as a failure and yields an empty text, because error() may not be called on a result that holds
// a value.
std::string hexError(const std::vector<Mem>& memories, std::optional<std::uint64_t> entry) {
  const auto text = dumpIntelHexProgram(memories, {}, entry, 1);
  EXPECT_FALSE(text.has_value());
  return text.has_value() ? "" : text.error();
}

TEST(IntelHex, RefusesAddressesTheFormatCannotHold) {
  EXPECT_EQ(hexError({holding({placed(0x100000000, "x")})}, std::nullopt),
            "address 0x100000000 does not fit intel-hex output");
  // The memory starts below the limit: its first 16 bytes fill 0xFFFFFFF0 to 0xFFFFFFFF and the
  // seventeenth lies at 2^32. The message names that byte, not the start of the memory.
  EXPECT_EQ(hexError({filled(0xFFFFFFF0, counting(32))}, std::nullopt),
            "address 0x100000000 does not fit intel-hex output");
  // With no memories, the entry alone must be enough to cause the refusal.
  EXPECT_EQ(hexError({}, 0x123456789), "entry address 0x123456789 does not fit intel-hex output");
}

// Two-byte address units: the word at address a is the bytes from 2a on, so
// that the words 0-1 and 2-3 of two adjacent memories follow each other in
// the file, and the entry names the byte of its word.
TEST(IntelHex, WordAddressesBecomeByteAddressesTwiceAsHigh) {
  const auto text =
      dumpIntelHexProgram(std::vector<Mem>{filled(0x0, Bytes("\x01\x02\x03\x04", 4), "LOW"),
                                           filled(0x2, Bytes("\x05\x06\x07\x08", 4), "HIGH")},
                          {}, 0x2, 2);
  ASSERT_TRUE(text.has_value());
  // HIGH starts at word 2, hence at byte 4, and entry word 2 also becomes byte 4. The upper half
  // stays 0000, yet its record appears again because a new memory begins. Each line ends in the
  // two's complement of its byte sum: 04+01+02+03+04 is 0E, giving F2.
  EXPECT_EQ(*text, ":020000040000FA\n"
                   ":0400000001020304F2\n"
                   ":020000040000FA\n"
                   ":0400040005060708DE\n"
                   ":0400000500000004F3\n"
                   ":00000001FF\n");
  // Word address 0x80000000 fits in 32 bits, but doubled it is 0x100000000, so the limit has to be
  // applied after scaling.
  const auto high =
      dumpIntelHexProgram(std::vector<Mem>{filled(0x80000000, counting(2))}, {}, std::nullopt, 2);
  ASSERT_FALSE(high.has_value());
  EXPECT_EQ(high.error(), "address 0x100000000 does not fit intel-hex output");
}

// The image of a test program: a filled memory and its entry.
struct Program {
  std::string name;
  std::uint64_t low;
  std::size_t size;
  std::uint64_t entry;
};

class IntelHexTools : public ::testing::TestWithParam<Program> {
protected:
  // A failed ASSERT here keeps the test body from running, so the tools are not started on a file
  // that was never written.
  void SetUp() override {
    const Program& p = GetParam();
    image_ = counting(p.size, 7);
    const auto text = dumpIntelHexProgram(std::vector<Mem>{filled(p.low, image_)}, {}, p.entry, 1);
    ASSERT_TRUE(text.has_value());
    hex_ = dir_.write("p.hex", *text);
    raw_ = dir_.write("p.raw", image_);
  }

  ToolDirectory dir_;
  Bytes image_;
  std::string hex_;
  std::string raw_;
};

TEST_P(IntelHexTools, ObjcopyReadsBackTheImage) {
  // Binary output starts at the lowest loaded address, so the file equals the image without
  // leading padding, even for the memory at 0x12340000.
  const ToolRun run = runTool("objcopy -I ihex -O binary " + hex_ + " " + dir_.path("back.bin"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(dir_.read("back.bin"), image_);
  const ToolRun header = runTool("objdump -f " + hex_);
  EXPECT_NE(header.output.find(fmt::format("start address 0x{:08x}", GetParam().entry)),
            std::string::npos)
      << header.output;
}

TEST_P(IntelHexTools, SrecordReadsItAndBuildsItAgain) {
  if (!haveTool("srec_cat") || !haveTool("srec_info"))
    GTEST_SKIP() << "srecord is not installed";
  const Program& p = GetParam();
  const ToolRun info = runTool("srec_info " + hex_ + " -intel");
  EXPECT_EQ(info.status, 0) << info.output;
  // srec_cat builds the reference file from the raw image, moved to the same address and with the
  // same 32-byte records and entry.
  const ToolRun compare = runTool(fmt::format("srec_cat {} -binary -offset 0x{:x} -o {} -intel "
                                              "-obs=32 -execution-start-address=0x{:x}",
                                              raw_, p.low, dir_.path("cat.hex"), p.entry));
  ASSERT_EQ(compare.status, 0) << compare.output;
  const ToolRun same = runTool("srec_cmp " + hex_ + " -intel " + dir_.path("cat.hex") + " -intel");
  EXPECT_EQ(same.status, 0) << same.output;
  // srec_cat lets a record run across a 64 KiB boundary, which the writer
  // cuts; below the first boundary the texts are the same.
  if (p.low + p.size <= 0x10000) {
    // Only Below64KiB gets here: 0x1000 + 300 is 0x112C, while Across64KiB ends at 0x10044.
    EXPECT_EQ(dir_.read("cat.hex"), dir_.read("p.hex"));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, IntelHexTools,
                         ::testing::Values(Program{"Below64KiB", 0x1000, 300, 0x1004},
                                           Program{"Across64KiB", 0xFFE0, 100, 0xFFE0},
                                           Program{"HighSegment", 0x12340000, 70, 0x12340010}),
                         [](const auto& info) { return info.param.name; });

// The sections of a memory without a fill value lie where its image holds
// them, the sections of a scatter copy included.
TEST(IntelHexTools, ObjcopyReadsBackTheImageOfAMemoryWithAScatterCopy) {
  Section copy = copyOf("RAM", 0x1010);
  // The placeholder covers 0x1010 to 0x110F, clear of the section at 0x1120.
  copy.s_size = 0x100;
  Mem rom = holding({placed(0x1000, "abc"), copy, placed(0x1120, "xyz")});
  rom.m_range = AddressRange{0x1000, 0x1FFF};
  const std::vector<Mem> scatter = {
      scattered("RAM", 0x4000, {placed(0x4000, "de"), placed(0x4004, "f")})};
  const ScatterMemories copies = scatterMemories(scatter);
  // Gaps are filled with zero bytes, as objcopy does for binary output; another filler would make
  // the two images differ.
  const ImageCoding bytes{clang::Endian::LittleEndian,
                          1,
                          {},
                          [](common::ByteBuilder& out, std::int64_t) { out.appendByte(0); }};
  const Bytes image =
      buildMemoryImage(bytes, false, copies, rom, PlacementState{}).first.m_contents;
  // The image ends with its last section, not with the range: 0x1120 + 3 - 0x1000 = 0x123.
  ASSERT_EQ(image.size(), 0x123u);

  const auto text = dumpIntelHexProgram(std::vector<Mem>{rom}, copies, std::nullopt, 1);
  ASSERT_TRUE(text.has_value());
  ToolDirectory dir;
  const ToolRun run =
      runTool("objcopy -I ihex -O binary " + dir.write("p.hex", *text) + " " + dir.path("p.bin"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(dir.read("p.bin"), image);
}

} // namespace
} // namespace intel_hex_test
} // namespace vornale::translator::linker
