/*
 * Tests the saved state from both ends: the exact bytes that writeState produces, and what
 * decodeState and readState accept, refuse and report. Small helpers assemble XML text around the
 * part a case is about, so the decoding tests need no file. Tests that do need one run in a
 * temporary directory created for each test, which also lets them check that a failed write leaves
 * nothing behind.
 */
#include "simulator/storage.hpp"

#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "file/nut/nut_exception.hpp"
#include "object/nut/options.hpp"
#include "simulator/ram.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vornale::simulator {
namespace {

using Contents = std::vector<std::pair<std::uint16_t, std::uint64_t>>;

// Bridges two shapes of the same data: ramContents compares equal to address and value pairs,
// while writeState takes RegValue structs.
std::vector<RegValue> regValues(const Contents& contents) {
  std::vector<RegValue> registers;
  for (const auto& [address, value] : contents)
    registers.push_back({address, value});
  return registers;
}

// A document with the given attributes of "hp41" and content inside it.
std::string stateDocument(const std::string& attributes, const std::string& content) {
  // `attributes` is pasted straight after the element name, so it has to bring its own leading
  // blank, as in " version=\"1\"".
  return "<?xml version=\"1.0\"?>\n<hp41" + attributes + ">" + content + "</hp41>\n";
}

// Both arguments are raw XML and are not escaped. Left empty, they still give the ram and plugins
// elements that the reader requires.
std::string instance(const std::string& registers, const std::string& plugins = "") {
  return "<instance name=\"hp41\"><ram>" + registers + "</ram><plugins>" + plugins +
         "</plugins></instance>";
}

// True only if decoding raises the CannotReadSavedState alternative with the expected start of its
// message. A document that reads, or a NutException of another kind, gives false; an exception of
// another type escapes and fails the test.
bool cannotRead(const std::string& bytes) {
  try {
    decodeState(bytes);
  } catch (const file::nut::NutException& e) {
    return std::holds_alternative<file::nut::CannotReadSavedState>(e.alternative()) &&
           std::string_view(e.what()).starts_with("Saved state exists but cannot be parsed: ");
  }
  return false;
}

// State files in a fresh directory that the test removes again.
class StateFile : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/vornale-state-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The names in the directory.
  std::vector<std::string> names() const {
    // directory_iterator promises no order, so a test that expects several names would have to
    // sort them first.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      found.push_back(entry.path().filename().string());
    return found;
  }

  std::filesystem::path dir_;
};

TEST_F(StateFile, WritesEveryRegisterOfANewStandardRam) {
  const RAM ram = newRAM(translator::target::nut::defaultOptionsNut());
  const std::string file = path("hp41.state");
  writeState(file, regValues(ramContents(ram)), {}, 0);

  std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hp41 version=\"1\" statusHigh=\"0\">\n"
      "  <instance name=\"hp41\">\n    <ram>\n";
  // Three digits and the terminating null fit the buffer for the addresses used here, the largest
  // being 1ff.
  const auto line = [&](int address) {
    char text[8];
    std::snprintf(text, sizeof text, "%03x", address);
    expected +=
        "      <register address=\"" + std::string(text) + "\" value=\"deadbeef123456\"/>\n";
  };
  // The two ranges hold 16 and 320 registers, which gives the 336 checked below. The addresses
  // between them, 010 to 0bf, must not appear in the file.
  for (int a = 0x000; a <= 0x00F; ++a)
    line(a);
  for (int a = 0x0C0; a <= 0x1FF; ++a)
    line(a);
  expected += "    </ram>\n    <plugins/>\n  </instance>\n</hp41>\n";
  // Compares byte for byte, so indentation, attribute order and the short form of the empty
  // plugins element are all part of what is tested.
  EXPECT_EQ(common::readFileBytes(file), expected);

  const SavedState back = readState(file);
  EXPECT_EQ(back.registers.size(), 336u);
  EXPECT_EQ(back.registers, ramContents(ram));
  EXPECT_TRUE(back.plugins.empty());
  EXPECT_EQ(back.status, 0);
}

TEST_F(StateFile, WrittenFilePassesXmllint) {
  const std::string file = path("hp41.state");
  // The plug-in name contains characters that XML reserves, so the file is well-formed only if
  // they are escaped. 255 is the largest status byte.
  writeState(file, {{0x0C0, 1}}, {{"a&b<c>.mod", {8, 9}}}, 255);
  const std::string command = "xmllint --noout '" + file + "' 2>/dev/null";
  // The shell's exit status is 0 only if xmllint was found and accepted the file, so this test
  // also fails on a machine without xmllint.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// A register holds 56 bits: a wider value in a cell is written as its low
// 56 bits, so that the file reads back.
TEST_F(StateFile, WritesAddressesInTwelveBitsAndValuesInFourteenDigits) {
  const std::string file = path("s");
  // Both numbers of the second register are too wide: 0xf0c0 keeps its low 12 bits, 0c0, and the
  // 15-digit value loses its leading 1. The second plug-in covers an empty page list.
  writeState(file, {{0x2EF, 0x123}, {0xF0C0, 0x1'1000'0000'0000'00}},
             {{"/m/a.mod", {8, 9}}, {"b.mod", {}}}, 7);
  EXPECT_EQ(common::readFileBytes(file),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hp41 version=\"1\" statusHigh=\"7\">\n"
            "  <instance name=\"hp41\">\n    <ram>\n"
            "      <register address=\"2ef\" value=\"00000000000123\"/>\n"
            "      <register address=\"0c0\" value=\"10000000000000\"/>\n"
            "    </ram>\n    <plugins>\n"
            "      <plugin file=\"/m/a.mod\" pages=\"[8,9]\"/>\n"
            "      <plugin file=\"b.mod\" pages=\"[]\"/>\n"
            "    </plugins>\n  </instance>\n</hp41>\n");
  // The second register comes back in its reduced form, not as it was passed to writeState.
  EXPECT_EQ(readState(file), (SavedState{{{0x2EF, 0x123}, {0x0C0, 0x1000'0000'0000'00}},
                                         {{"/m/a.mod", {8, 9}}, {"b.mod", {}}},
                                         7}));
}

// These documents differ from what writeState produces but are still valid: no statusHigh,
// upper-case digits, an empty value, extra leading zeros, attributes in another order, a repeated
// address, a second instance, and white space within a page list.
TEST(SavedStateReading, ReadsWhatTheWriterMayLeaveOpen) {
  struct Case {
    std::string bytes;
    SavedState expected;
  };
  // In the second case "0C0" and "c0" are the same address, and both entries are kept in file
  // order. The third register has 18 digits, of which the four leading zeros do not count, so it
  // is the largest 56-bit value. In the third case the registers of the second instance are
  // dropped.
  const std::vector<Case> cases = {
      {stateDocument(" version=\"1\"", instance("")), {}},
      {stateDocument(" version=\"1\" statusHigh=\"255\"",
                     instance("<register address=\"0C0\" value=\"FF\"/>"
                              "<register address=\"c0\" value=\"\"/>"
                              "<register value=\"0000ffffffffffffff\" address=\"0000fff\"/>")),
       {{{0x0C0, 255}, {0x0C0, 0}, {0xFFF, 0xFF'FFFF'FFFF'FFFF}}, {}, 255}},
      {stateDocument(" version=\"1\" statusHigh=\"3\"",
                     instance("<register address=\"1\" value=\"2\"/>") +
                         instance("<register address=\"3\" value=\"4\"/>")),
       {{{1, 2}}, {}, 3}},
      {stateDocument(" version=\"1\"",
                     "\n  " +
                         instance("", "<plugin file=\"x.mod\" pages=\" [ 8 , 9 ] \"/>"
                                      "<plugin file=\"\" pages=\"[ ]\"/>") +
                         "\n"),
       {{}, {{"x.mod", {8, 9}}, {"", {}}}, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodeState(c.bytes), c.expected) << c.bytes;
}

TEST(SavedStateReading, RefusesWhatIsNoSavedState) {
  const std::string reg = "<register address=\"1\" value=\"2\"/>";
  // Apart from the first three, each document is a valid one with a single fault in its
  // attributes, elements or text. The numbers sit just past their limits where there is one:
  // address 1000 is 2^12, and a 1 followed by 14 zeros is 2^56.
  for (const std::string& bytes : {
           std::string(),
           std::string("<hp41 version=\"1\">"),
           std::string("<calc version=\"1\">") + instance(reg) + "</calc>",
           stateDocument("", instance(reg)),
           stateDocument(" version=\"x\"", instance(reg)),
           stateDocument(" version=\"-1\"", instance(reg)),
           stateDocument(" version=\"2\"", instance(reg)),
           stateDocument(" version=\"1\"", instance("<register address=\"1000\" value=\"2\"/>")),
           stateDocument(" version=\"1\"",
                         instance("<register address=\"1\" value=\"100000000000000\"/>")),
           stateDocument(" version=\"1\" statusHigh=\"300\"", instance(reg)),
           stateDocument(" version=\"1\" statusHigh=\"\"", instance(reg)),
           stateDocument(" version=\"1\"", ""),
           stateDocument(" version=\"1\"", instance("<register address=\"1\" value=\"zz\"/>")),
           stateDocument(" version=\"1\"", instance("<register address=\"0x1\" value=\"2\"/>")),
           stateDocument(" version=\"1\"", instance("<register address=\"1\"/>")),
           stateDocument(" version=\"1\"",
                         instance("<register address=\"1\" value=\"2\" bank=\"0\"/>")),
           stateDocument(" version=\"1\" extra=\"1\"", instance(reg)),
           stateDocument(" version=\"1\"", instance(reg) + "text"),
           stateDocument(" version=\"1\"", "<instance name=\"hp41\"><ram/></instance>"),
           stateDocument(" version=\"1\"", "<instance name=\"hp41\"><plugins/><ram/></instance>"),
           stateDocument(" version=\"1\"",
                         "<instance name=\"hp41\"><ram/><plugins/><ram/></instance>"),
           stateDocument(" version=\"1\"", "<instance><ram/><plugins/></instance>"),
           stateDocument(" version=\"1\"", instance("", "<plugin file=\"a\" pages=\"8,9\"/>")),
           stateDocument(" version=\"1\"", instance("", "<plugin file=\"a\" pages=\"[8 9]\"/>")),
           stateDocument(" version=\"1\"", instance("", "<plugin file=\"a\" pages=\"[8,]\"/>")),
           stateDocument(" version=\"1\"", instance("", "<plugin file=\"a\" pages=\"[8]x\"/>")),
           stateDocument(" version=\"1\"", instance("", "<plugin file=\"a\"/>")),
       })
    EXPECT_TRUE(cannotRead(bytes)) << bytes;
}

// A number out of its range, or a file that is no XML, is told with its
// line and what is wrong.
TEST(SavedStateReading, TellsTheLineAndTheFaultOfAValueOutOfRange) {
  const std::string head =
      "<?xml version=\"1.0\"?>\n<hp41 version=\"1\">\n<instance name=\"hp41\">\n"
      "<ram>\n<register address=\"0c0\" value=\"1\"/>\n";
  const std::string tail = "</ram>\n<plugins/>\n</instance>\n</hp41>\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + "<register address=\"0c1\" value=\"123456789abcdef0123\"/>\n" + tail,
       "line 6: register value \"123456789abcdef0123\" is wider than a register (56 bits, 14 "
       "hexadecimal digits)"},
      {head + "<register address=\"10c0\" value=\"1\"/>\n" + tail,
       "line 6: register address \"10c0\" is past the last register, fff"},
      {head + "<register address=\"0g0\" value=\"1\"/>\n" + tail,
       "line 6: register address \"0g0\" is not a hexadecimal number"},
      {"<?xml version=\"1.0\"?>\n\n<hp41 version=\"2\"/>\n",
       "line 3: version \"2\" is not a version this tavrel reads (1)"},
      {head + tail + "garbage", "line 10: Extra content at the end of the document"},
  };
  for (const auto& [bytes, detail] : cases) {
    try {
      decodeState(bytes);
      // Without this, a document that decodes without an exception would pass the test unnoticed.
      ADD_FAILURE() << "read: " << bytes;
    } catch (const file::nut::NutException& e) {
      EXPECT_EQ(std::string(e.what()), "Saved state exists but cannot be parsed: " + detail);
    }
  }
}

TEST_F(StateFile, MissingFileOrDirectoryGivesAnEmptyState) {
  // Compares with a default SavedState, so registers, plug-ins and status must all be empty or 0.
  EXPECT_EQ(readState(path("none")), SavedState{});
  EXPECT_EQ(readState(dir_.string()), SavedState{});
}

TEST_F(StateFile, ReadingAFileThatIsNoStateRaisesCannotReadSavedState) {
  const std::string file = path("s");
  // Written with replaceFile because writeState could not produce it: its status parameter has 8
  // bits, and 300 needs nine.
  common::replaceFile(file, stateDocument(" version=\"1\" statusHigh=\"300\"", instance("")));
  EXPECT_THROW(readState(file), file::nut::NutException);
  const std::string fifo = path("fifo");
  // Nothing writes to this pipe, so a plain blocking open for reading would hang the test.
  // readState has to refuse it by its file type.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(readState(fifo), file::nut::NutException);
}

TEST_F(StateFile, FailedWritesLeaveThePreviousFile) {
  const std::string file = path("hp41.state");
  // Puts a valid file in place first; its bytes are the reference for the check after both
  // failures.
  writeState(file, {{0x0C0, 1}}, {}, 1);
  const common::Bytes before = common::readFileBytes(file);

  // XML 1.0 has no way to carry the control character 0x01, so this fails while the document is
  // built. The next call has a valid document but no directory to put it in.
  EXPECT_THROW(writeState(file, {{0x0C0, 2}}, {{"bad\x01name.mod", {8}}}, 2), common::IOFailure);
  EXPECT_THROW(writeState(path("missing/hp41.state"), {}, {}, 0), common::IOFailure);

  EXPECT_EQ(common::readFileBytes(file), before);
  // A single name also shows that no temporary file was left in the directory.
  EXPECT_EQ(names(), std::vector<std::string>{"hp41.state"});
}

} // namespace
} // namespace vornale::simulator
