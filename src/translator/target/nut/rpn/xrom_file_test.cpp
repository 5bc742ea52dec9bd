/*
 * Tests the export file by writing descriptions into a temporary directory, then comparing the
 * exact bytes or what reading gives back. The fixture makes a new directory for each test and is
 * the search path of its reads, so an expected message can be built from the same path. Addresses
 * are not written, so a comparison after reading needs a description whose addresses are 0.
 * Malformed input is put in place as raw text, because the writer could not produce it.
 */
#include "translator/target/nut/rpn/xrom.hpp"

#include "common/file_io.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vornale::translator::target::nut::rpn {
namespace {

namespace fs = std::filesystem;

class XROMExportFile : public ::testing::Test {
protected:
  // mkdtemp overwrites the six X in the buffer with the name it made, so the string must be
  // writable and dir_ is taken from it only after the call.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vornale-xrom-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // Removes whatever a test left behind, nested directories included.
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  void put(const std::string& name, const std::string& contents) const {
    common::replaceFile(path(name), contents);
  }
  // The fixture's directory is the only one searched, so a file that is found has the path that
  // path(name) gives.
  std::expected<XROMDef, std::string> read(const std::string& name) const {
    return readXROM({dir_}, name);
  }
  // The one message for every unusable file that was found; it names the full path, not the name
  // asked for, and gives no reason.
  std::string cannotParse(const std::string& name) const {
    return "cannot parse XROM export file \"" + path(name) + "\"";
  }

  std::string dir_;
};

// Values chosen to strain the format: markup characters in the title, one name under both
// languages, the limits 255 and 65535, a negative bank and an empty label. The tab and line ends
// in the last label survive only if they are written as character references, since an XML parser
// turns literal ones in an attribute into spaces. The addresses are nonzero, so that their loss
// shows.
XROMDef sample() {
  return XROMDef{"MY <MODULE> & \"CO\"",
                 {
                     {{"FOO", Language::RPN}, {0x8123, PrimaryXROM{10, 1}}},
                     {{"FOO", Language::MCODE}, {0x8200, PrimaryXROM{255, 0}}},
                     {{"BAR", Language::MCODE}, {0x9000, SecondaryXROM{10, 3, 255, 65535, -2}}},
                     {{"", Language::RPN}, {7, PrimaryXROM{0, 2}}},
                     {{"Σ\t\nx\r", Language::MCODE}, {8, SecondaryXROM{1, 2, 3, 4, 1}}},
                 }};
}

// The description as a file gives it back: every address is 0.
XROMDef withoutAddresses(XROMDef def) {
  // Here value is the map's (address, entry) pair, so first is the address; the keys and entries
  // stay as they are.
  for (auto& [key, value] : def.entries)
    value.first = 0;
  // def is a by-value parameter, so the caller's description keeps its addresses.
  return def;
}

TEST_F(XROMExportFile, WrittenFileReadsBackEqualWithoutAddresses) {
  // ASSERT stops the test when the write fails, since reading would then only add a second,
  // misleading failure.
  ASSERT_TRUE(writeXROM(path("m.modexport"), sample()).has_value());
  // An expected equals a plain description only if it holds a value, so a failed read fails this
  // comparison too.
  EXPECT_EQ(read("m.modexport"), withoutAddresses(sample()));
}

// An empty title must still be written as an attribute, because a document without Title is
// refused. With no entries, the reader's pair loop does not run at all.
TEST_F(XROMExportFile, EmptyDescriptionWritesTitleOnly) {
  ASSERT_TRUE(writeXROM(path("e.modexport"), XROMDef{"", {}}).has_value());
  EXPECT_EQ(read("e.modexport"), (XROMDef{"", {}}));
}

TEST_F(XROMExportFile, WritesPairsInKeyOrderOnLinesOfTheirOwn) {
  // FOO is listed first but BAR comes out first, since the map orders by name. The k of 0 must
  // appear in the file as well, as the reader needs the attribute; the addresses 1 and 2 must not.
  const XROMDef def{"T",
                    {{{"FOO", Language::RPN}, {1, PrimaryXROM{10, 1}}},
                     {{"BAR", Language::MCODE}, {2, SecondaryXROM{8, 2, 0, 130, 2}}}}};
  ASSERT_TRUE(writeXROM(path("o.modexport"), def).has_value());
  EXPECT_EQ(common::readFileBytes(path("o.modexport")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<XROM Title=\"T\">\n"
            "  <Key Label=\"BAR\" Kind=\"MCODE\"/>\n"
            "  <Secondary i=\"8\" j=\"2\" k=\"0\" idx=\"130\" bank=\"2\"/>\n"
            "  <Key Label=\"FOO\" Kind=\"RPN\"/>\n"
            "  <Entry i=\"10\" j=\"1\"/>\n"
            "</XROM>\n");
}

// An RPN label holds one character per calculator code (~ for the code
// of Σ); the file writes the calculator's characters as the source names
// the label, and reads them and the codes' characters alike.
TEST_F(XROMExportFile, RpnLabelsWriteTheCalculatorsCharactersAndReadBothForms) {
  // The code 0x1D stands for ≠, so once converted the RPN label has no character that XML refuses
  // and goes into Label, not QuotedLabel. The MCODE label is already text and is not converted in
  // either direction.
  const XROMDef def{"T",
                    {{{"~X\x1d", Language::RPN}, {0, PrimaryXROM{10, 1}}},
                     {{"\u03A3M", Language::MCODE}, {0, PrimaryXROM{10, 2}}}}};
  ASSERT_TRUE(writeXROM(path("s.modexport"), def).has_value());
  EXPECT_EQ(common::readFileBytes(path("s.modexport")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<XROM Title=\"T\">\n"
            "  <Key Label=\"\u03A3X\u2260\" Kind=\"RPN\"/>\n"
            "  <Entry i=\"10\" j=\"1\"/>\n"
            "  <Key Label=\"\u03A3M\" Kind=\"MCODE\"/>\n"
            "  <Entry i=\"10\" j=\"2\"/>\n"
            "</XROM>\n");
  // The addresses in def are 0 already, so it can be compared as it is.
  EXPECT_EQ(read("s.modexport"), def);
  // A file with the code's own character: ~ passes through the conversion on reading and gives the
  // same held label that Σ would.
  put("old.modexport", "<?xml version=\"1.0\"?>\n<XROM Title=\"T\">\n"
                       "  <Key Label=\"~X\" Kind=\"RPN\"/>\n  <Entry i=\"1\" j=\"2\"/>\n"
                       "</XROM>\n");
  EXPECT_EQ(read("old.modexport"),
            (XROMDef{"T", {{{"~X", Language::RPN}, {0, PrimaryXROM{1, 2}}}}}));
}

// A label holding a character that XML cannot carry (an RPN label with a
// calculator code 0 to 31) is written as the text literal the summaries
// show and read back the same; such a title is written readably.
TEST_F(XROMExportFile, TextsXMLCannotCarryAreWrittenAsLiteralsAndLabelsReadBack) {
  // The literals are split because a hex escape takes in every hex digit after it: "\x01A" would
  // be one character. The bytes EF BF BF are U+FFFF, which XML forbids, and the digit 1 after them
  // makes the writer separate the two.
  const XROMDef def{"A\x01"
                    "B\xEF\xBF\xBF"
                    "1",
                    {{{"\x01"
                       "A",
                       Language::RPN},
                      {0, PrimaryXROM{1, 1}}},
                     {{"\x0E"
                       "H",
                       Language::RPN},
                      {0, PrimaryXROM{1, 2}}},
                     {{"A\x01", Language::MCODE}, {0, PrimaryXROM{1, 3}}},
                     {{"~\x1F\"\\", Language::RPN}, {0, PrimaryXROM{1, 4}}}}};
  ASSERT_TRUE(writeXROM(path("c.modexport"), def).has_value());
  // The \& is an empty separator. Without it, code 14 followed by H would read as \SOH, which is
  // code 1, and \65535 followed by 1 would read as the number 655351. XML then writes the
  // ampersand as &amp; and the literal's own quotes as &quot;.
  EXPECT_EQ(common::readFileBytes(path("c.modexport")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<XROM Title=\"A\\SOHB\\65535\\&amp;1\">\n"
            "  <Key QuotedLabel=\"&quot;\\SOHA&quot;\" Kind=\"RPN\"/>\n"
            "  <Entry i=\"1\" j=\"1\"/>\n"
            "  <Key QuotedLabel=\"&quot;\\SO\\&amp;H&quot;\" Kind=\"RPN\"/>\n"
            "  <Entry i=\"1\" j=\"2\"/>\n"
            "  <Key QuotedLabel=\"&quot;A\\SOH&quot;\" Kind=\"MCODE\"/>\n"
            "  <Entry i=\"1\" j=\"3\"/>\n"
            "  <Key QuotedLabel=\"&quot;\u03A3\\US\\&quot;\\\\&quot;\" Kind=\"RPN\"/>\n"
            "  <Entry i=\"1\" j=\"4\"/>\n"
            "</XROM>\n");
  // Only labels are decoded on reading. The title comes back as the escaped text, so the expected
  // description differs from def in the title alone.
  XROMDef readable = def;
  readable.title = "A\\SOHB\\65535\\&1";
  EXPECT_EQ(read("c.modexport"), readable);
}

TEST_F(XROMExportFile, AKeyGivesItsLabelInExactlyOneForm) {
  // Shared around each key below, so that the key is the only thing that can make the file
  // unreadable.
  const std::string pair = "<Entry i=\"1\" j=\"2\"/>\n</XROM>\n";
  const std::string head = "<?xml version=\"1.0\"?>\n<XROM Title=\"T\">\n";
  put("both.modexport",
      head + "<Key Label=\"A\" QuotedLabel=\"&quot;A&quot;\" Kind=\"RPN\"/>\n" + pair);
  EXPECT_EQ(read("both.modexport"), std::unexpected(cannotParse("both.modexport")));
  put("none.modexport", head + "<Key Kind=\"RPN\"/>\n" + pair);
  EXPECT_EQ(read("none.modexport"), std::unexpected(cannotParse("none.modexport")));
  // The attribute is present but \q is no escape, so the literal reader refuses it and the key
  // with it.
  put("bad.modexport", head + "<Key QuotedLabel=\"&quot;\\q&quot;\" Kind=\"RPN\"/>\n" + pair);
  EXPECT_EQ(read("bad.modexport"), std::unexpected(cannotParse("bad.modexport")));
  // The literal has no closing quote.
  put("open.modexport", head + "<Key QuotedLabel=\"&quot;A\" Kind=\"RPN\"/>\n" + pair);
  EXPECT_EQ(read("open.modexport"), std::unexpected(cannotParse("open.modexport")));
  // The caret form \^A is code 1 too: the reader accepts spellings of an escape that the writer
  // does not use.
  put("one.modexport", head + "<Key QuotedLabel=\"&quot;\\^AA&quot;\" Kind=\"RPN\"/>\n" + pair);
  EXPECT_EQ(read("one.modexport"), (XROMDef{"T",
                                            {{{"\x01"
                                               "A",
                                               Language::RPN},
                                              {0, PrimaryXROM{1, 2}}}}}));
}

TEST_F(XROMExportFile, FailedWriteIsReported) {
  // The parent directories do not exist. Only the start of the message is checked, because the
  // reason after it comes from the system.
  const auto written = writeXROM(path("missing/dir/x.modexport"), sample());
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("cannot write XROM export file \"" +
                                          path("missing/dir/x.modexport") + "\": "));
}

TEST_F(XROMExportFile, SearchTakesTheFirstDirectoryHoldingTheFile) {
  fs::create_directory(path("a"));
  fs::create_directory(path("b"));
  // A directory bearing the file's name does not count as the file, so the search must go on from
  // a to b.
  fs::create_directory(path("a/m.modexport"));
  ASSERT_TRUE(writeXROM(path("b/m.modexport"), XROMDef{"B", {}}).has_value());
  EXPECT_EQ(readXROM({path("a"), path("b")}, "m.modexport"), (XROMDef{"B", {}}));
}

TEST_F(XROMExportFile, MissingFileNamesTheNameAsGivenAndTheDirectoriesInSearchOrder) {
  const std::string missing = "unable to read XROM export file description file ";
  // Neither a nor b was created: the message lists the directories as they were given, "."
  // included, whether or not they exist.
  EXPECT_EQ(readXROM({path("b"), ".", path("a")}, "none.modexport"),
            std::unexpected(missing + "\"none.modexport\" (searched \"" + path("b") +
                            "\", \".\", \"" + path("a") + "\")"));
  // An absolute name is looked for only as written.
  EXPECT_EQ(readXROM({path("b")}, path("none.modexport")),
            std::unexpected(missing + "\"" + path("none.modexport") + "\""));
}

TEST_F(XROMExportFile, UnreadableDescriptionsNameThePathFound) {
  const std::string head = "<?xml version=\"1.0\"?>\n";
  // Each case breaks one rule. The numbers must be used up whole by from_chars, which takes no
  // "+", stops at the x of "0x1", takes "-" only for a signed type and reports 256 as out of range
  // for 8 bits. Kinds are compared with case, so "rpn" is unknown.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"not XML", "XROM"},
      {"another document element", head + "<Module Title=\"T\"/>"},
      {"no title", head + "<XROM/>"},
      {"a key without its value",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"RPN\"/></XROM>"},
      {"a value without its key", head + "<XROM Title=\"T\"><Entry i=\"1\" j=\"2\"/></XROM>"},
      {"an unknown kind",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"rpn\"/><Entry i=\"1\" j=\"2\"/></XROM>"},
      {"an unknown value element",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"RPN\"/><Other i=\"1\" j=\"2\"/></XROM>"},
      {"a missing number",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"RPN\"/><Entry i=\"1\"/></XROM>"},
      {"i above 255",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"RPN\"/><Entry i=\"256\" j=\"2\"/></XROM>"},
      {"a negative j",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"RPN\"/><Entry i=\"1\" j=\"-1\"/></XROM>"},
      {"a number with a sign",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"RPN\"/><Entry i=\"+1\" j=\"2\"/></XROM>"},
      {"a number in hexadecimal",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"RPN\"/><Entry i=\"0x1\" j=\"2\"/></XROM>"},
      {"idx above 65535",
       head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"MCODE\"/>"
              "<Secondary i=\"1\" j=\"2\" k=\"3\" idx=\"65536\" bank=\"1\"/></XROM>"},
      {"k above 255", head + "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"MCODE\"/>"
                             "<Secondary i=\"1\" j=\"2\" k=\"256\" idx=\"4\" bank=\"1\"/></XROM>"},
      {"a bank beyond 64 bits",
       head +
           "<XROM Title=\"T\"><Key Label=\"A\" Kind=\"MCODE\"/>"
           "<Secondary i=\"1\" j=\"2\" k=\"3\" idx=\"4\" bank=\"99999999999999999999\"/></XROM>"},
      {"text between the pairs",
       head + "<XROM Title=\"T\">x<Key Label=\"A\" Kind=\"RPN\"/><Entry i=\"1\" j=\"2\"/></XROM>"},
  };
  for (const auto& [what, contents] : files) {
    // All cases reuse one file name and expect one message, so the trace is what tells which case
    // failed.
    SCOPED_TRACE(what);
    put("bad.modexport", contents);
    EXPECT_EQ(read("bad.modexport"), std::unexpected(cannotParse("bad.modexport")));
  }
}

TEST_F(XROMExportFile, ReadingTakesLaterPairsAndIgnoresOtherAttributes) {
  // Both pairs have the key (A, RPN). The second replaces the first, although one is an Entry and
  // the other a Secondary.
  put("p.modexport", "<?xml version=\"1.0\"?>\n<XROM Title=\"T\" Extra=\"1\">\n"
                     "  <Key Label=\"A\" Kind=\"RPN\" Note=\"n\"/>\n  <Entry i=\"1\" j=\"2\"/>\n"
                     "  <Key Label=\"A\" Kind=\"RPN\"/>\n  <Secondary i=\"3\" j=\"4\" k=\"5\" "
                     "idx=\"6\" bank=\"-7\"/>\n"
                     "</XROM>\n");
  EXPECT_EQ(read("p.modexport"),
            (XROMDef{"T", {{{"A", Language::RPN}, {0, SecondaryXROM{3, 4, 5, 6, -7}}}}}));
}

TEST_F(XROMExportFile, ExternalEntitiesAreNotExpanded) {
  // The title refers to an entity that names a local file. The whole document must be refused, not
  // read with the file's text or an empty title.
  put("x.modexport",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE XROM [<!ENTITY e SYSTEM \"/etc/passwd\">]>\n"
      "<XROM Title=\"&e;\"/>\n");
  EXPECT_EQ(read("x.modexport"), std::unexpected(cannotParse("x.modexport")));
}

} // namespace
} // namespace vornale::translator::target::nut::rpn
