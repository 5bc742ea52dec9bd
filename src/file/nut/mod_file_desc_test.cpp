/*
 * Exercises reading and writing of the XML module description: fixed texts go through
 * decodeModFileDesc or readModFileDesc, and modules go back out through writeModFileDesc into a
 * scratch directory. Most tests start from one valid document, built from the shared header and
 * page attribute strings, and change a single attribute in its text, so an outcome can be traced
 * to that change. Refusals are compared as whole messages, which makes the wording, the order of
 * checks and the escaping part of what is pinned here. Writer tests read the file back and compare
 * modules or fields, and some also search the written bytes. The shared strings are edited by
 * searching for attribute names, so their order and spacing matter to the helpers.
 */
#include "file/nut/mod_file.hpp"

#include "common/file_io.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace vornale::file::nut {
namespace {

namespace fs = std::filesystem;
namespace xml = platform::xml;

// Gives each test a directory of its own on disk and the helpers that put files there. Tests that
// only decode a text pass a bare name such as "x.moddesc", which serves as the prefix of messages
// and needs no file behind it.
class ModDescTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, and the test name keeps
    // tests within one process apart. The current test info is set while SetUp runs, so it can be
    // read here.
    dir_ = fs::temp_directory_path() /
           ("moddesc-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Runs after a fatal assertion too, so a test that stops early leaves no directory behind.
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string file(const std::string& name, const std::string& contents) const {
    // The stream is a temporary that ends with this statement, so the contents are flushed and the
    // file closed before the path is returned. Binary mode keeps line ends as given.
    std::ofstream(path(name), std::ios::binary) << contents;
    return path(name);
  }

  // Writes the description through a commit of its own.
  static std::expected<void, std::string> write(const std::string& target, const ModFile& m) {
    // The staged outputs live only for this call. When the description is refused they go out of
    // scope uncommitted, and WritingRefusesWhatReadingWouldRefuse checks that no file appears at
    // the target then.
    common::StagedFiles outputs;
    auto written = writeModFileDesc(outputs, xpModFile(), target, m);
    if (written)
      outputs.commit();
    return written;
  }

  fs::path dir_;
};

// The attributes stand in the order the writer uses, separated by single spaces, because
// WritesBackTheSameAttributesInTableOrder looks for this exact text in the output. The two module
// counts must stay last: MissingMemoryModuleCountsReadAsZero cuts the string from the first of
// them to its end. Title carries an escaped ampersand, so reading and writing both have to convert
// it.
const std::string header =
    R"(FileFormat="MOD1" Title="Time &amp; Money" Version="1A" PartNumber="82182A" )"
    R"(Author="Anna" Copyright="(c) 1981" License="" Comments="two pages" Category="4" )"
    R"(Hardware="3" MemoryModules="2" XMemoryModules="1")";

std::string page(const std::string& attributes) { return "<Page " + attributes + "/>"; }

// Name has to come first with no space before it, and its value must hold no space: tests replace
// the whole name by cutting up to the first space, and withPageAttribute relies on the same start.
const std::string pageA = R"(Name="time.lo" Identity="T1" Page="Lower" PageGroup="1" Bank="1" )"
                          R"(BankGroup="0" RAM="0" WriteProtect="1" FAT="1")";
// Differs from pageA in its flags and banks, gives the position as a number instead of a word, and
// leaves Identity empty, which is allowed where an empty Name is not.
const std::string pageB = R"(Name="time.hi" Identity="" Page="0x3F" PageGroup="1" Bank="0" )"
                          R"(BankGroup="2" RAM="1" WriteProtect="0" FAT="0")";

// Wraps the root's attributes and content in a complete document. The comment ahead of the root
// makes each document built here also check that the reader passes over comments.
std::string document(const std::string& head, const std::string& content) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- taken apart -->\n<ModFile " + head +
         ">\n  " + content + "\n</ModFile>\n";
}

// Defined after header, pageA and pageB because objects at namespace scope in one source file are
// initialized in order of definition; placed earlier, it would be built from strings not yet
// constructed.
const std::string example =
    document(header, page(pageA) + "\n  <!-- upper half -->\n  " + page(pageB));

TEST_F(ModDescTest, ReadsEveryAttributeAndCompletesTheRest) {
  const auto m = decodeModFileDesc("x.moddesc", example);
  ASSERT_TRUE(m) << m.error();
  // The name passed to the decoder goes into messages and is not stored in the module, which is
  // why two modules read under different names can compare equal.
  EXPECT_EQ(m->modfilepath, "");
  EXPECT_EQ(m->fileformat, "MOD1");
  EXPECT_EQ(m->title, "Time & Money");
  EXPECT_EQ(m->version, "1A");
  EXPECT_EQ(m->partNumber, "82182A");
  EXPECT_EQ(m->author, "Anna");
  EXPECT_EQ(m->copyright, "(c) 1981");
  EXPECT_EQ(m->license, "");
  EXPECT_EQ(m->comments, "two pages");
  EXPECT_EQ(m->category, Category::CT_STD_PERPH);
  EXPECT_EQ(m->hardware, Hardware::HW_TIMER);
  EXPECT_EQ(m->memModules, 2u);
  EXPECT_EQ(m->xmemModules, 1u);
  // From here to the flags below, the values come from attributes the example leaves out: the
  // custom block reads as the empty one and both flags read as true.
  EXPECT_EQ(m->customHeader, emptyCustom());
  EXPECT_TRUE(m->original);
  EXPECT_TRUE(m->appAutoUpdate);
  EXPECT_EQ(m->numPages, 2u);
  ASSERT_EQ(m->pages.size(), 2u);
  const Page& a = m->pages[0];
  EXPECT_EQ(a.pageName, "time.lo");
  EXPECT_EQ(a.identity, "T1");
  // The word "Lower" stands for code 47, which is 0x2F; the second page gives its code 0x3F
  // directly, the one "Upper" stands for.
  EXPECT_EQ(a.page, 0x2F);
  EXPECT_EQ(a.pageGroup, 1);
  EXPECT_EQ(a.bank, 1);
  EXPECT_EQ(a.bankGroup, 0);
  EXPECT_FALSE(a.ram);
  EXPECT_TRUE(a.writeProtect);
  EXPECT_TRUE(a.fat);
  EXPECT_TRUE(a.pageImage.empty());
  EXPECT_EQ(a.pageIndex, 0);
  EXPECT_EQ(a.pageCustom, emptyCustom());
  const Page& b = m->pages[1];
  EXPECT_EQ(b.pageName, "time.hi");
  EXPECT_EQ(b.identity, "");
  EXPECT_EQ(b.page, 0x3F);
  EXPECT_EQ(b.bank, 0);
  EXPECT_EQ(b.bankGroup, 2);
  EXPECT_TRUE(b.ram);
  EXPECT_FALSE(b.writeProtect);
  EXPECT_FALSE(b.fat);
}

TEST_F(ModDescTest, WritesBackTheSameAttributesInTableOrder) {
  const auto m = decodeModFileDesc("x.moddesc", example);
  ASSERT_TRUE(m);
  // Writing goes through a real file, so staging, commit and reading from disk take part in the
  // round trip as well.
  ASSERT_TRUE(write(path("out.moddesc"), *m));
  const std::string written = common::readFileBytes(path("out.moddesc"));
  EXPECT_THAT(written, ::testing::StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
  // Matching the whole header string fixes the attribute order, the escaped ampersand and the
  // empty License, which is written rather than dropped. The closing bracket straight after it
  // shows that no optional attribute was added.
  EXPECT_THAT(written, ::testing::HasSubstr("<ModFile " + header + ">\n"));
  // "0x3F" was read as the code of "Upper" and is written as the word.
  std::string upper = pageB;
  upper.replace(upper.find("0x3F"), 4, "Upper");
  EXPECT_THAT(written,
              ::testing::HasSubstr("\n  <Page " + pageA + "/>\n  <Page " + upper + "/>\n"));
  const auto again = readModFileDesc(path("out.moddesc"));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *m);
}

TEST_F(ModDescTest, ModuleWithoutPagesRoundTrips) {
  ModFile m;
  m.fileformat = "MOD2";
  // An XML parser turns a raw tab or line break inside an attribute value into a space, so this
  // title comes back unchanged only if the writer emits them as character references. The markup
  // characters and quotes need escaping as well.
  m.title = "tab\there, line\nbreak, <markup> & \"quotes\"";
  m.category = Category::CT_EXPERIMENTAL;
  m.hardware = Hardware::HW_RAVIVO;
  m.memModules = 4;
  m.xmemModules = 3;
  ASSERT_TRUE(write(path("e.moddesc"), m));
  const auto back = readModFileDesc(path("e.moddesc"));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->title, m.title);
  EXPECT_EQ(back->category, Category::CT_EXPERIMENTAL);
  EXPECT_EQ(back->hardware, Hardware::HW_RAVIVO);
  EXPECT_EQ(back->memModules, 4u);
  EXPECT_EQ(back->xmemModules, 3u);
  // With no pages added, both the count and the list have to come back empty.
  EXPECT_EQ(back->numPages, 0u);
  EXPECT_TRUE(back->pages.empty());
}

// Builds a document of one page, pageA with the value of one attribute replaced. The value goes in
// as raw XML, so a caller can pass character references such as 9&#10; and must escape what XML
// would not accept.
std::string withPageAttribute(const std::string& name, const std::string& value) {
  std::string attributes = pageA;
  // The leading space and the trailing equals sign keep "Page" from matching inside PageGroup. For
  // Page the sum is the index of the space plus 4 plus 3, the first character of the value. Name
  // has no space before it, so find returns npos, the largest size_t; adding 4 and 3 wraps round
  // to 6, which is just where the value of the leading Name begins.
  const std::size_t at = attributes.find(" " + name + "=\"") + name.size() + 3;
  attributes.replace(at, attributes.find('"', at) - at, value);
  return document(header, page(attributes));
}

// One spelling of a page position. An empty code means the spelling must be refused, and written
// is then not looked at.
struct PositionCase {
  std::string text;
  std::optional<std::int64_t> code;
  std::string written;
};

TEST_F(ModDescTest, ReadsAndWritesPagePositions) {
  // The words are codes of the form 0x1F, 0x2F up to 0x5F, and a number equal to one of them is
  // written back as the word: 0x5F and 0o137 are both 95, so both become "Odd". The code 111 has
  // no word and is written in decimal. Words are case sensitive. A space before the number and
  // parentheses around it are accepted, while a space after it, a plus sign, a fraction or an
  // exponent is not.
  const std::vector<PositionCase> cases = {
      {"Any", 31, "Any"},   {"Lower", 47, "Lower"}, {"Upper", 63, "Upper"},
      {"Even", 79, "Even"}, {"Odd", 95, "Odd"},     {"95", 95, "Odd"},
      {"0x5F", 95, "Odd"},  {"0o137", 95, "Odd"},   {"3", 3, "3"},
      {" 3", 3, "3"},       {"(3)", 3, "3"},        {"0x6F", 111, "111"},
      {"0", 0, "0"},        {"15", 15, "15"},       {"16", {}, ""},
      {"255", {}, ""},      {"-1", {}, ""},         {"0x7F", {}, ""},
      {"odd", {}, ""},      {"ANY", {}, ""},        {"3 ", {}, ""},
      {"+3", {}, ""},       {"", {}, ""},           {"3.0", {}, ""},
      {"0x", {}, ""},       {"1e3", {}, ""},        {"99999999999999999999", {}, ""},
  };
  for (const PositionCase& c : cases) {
    const auto m = decodeModFileDesc("p.moddesc", withPageAttribute("Page", c.text));
    if (!c.code) {
      EXPECT_FALSE(m) << '"' << c.text << '"';
      continue;
    }
    ASSERT_TRUE(m) << '"' << c.text << '"';
    EXPECT_EQ(m->pages[0].page, *c.code) << '"' << c.text << '"';
    // The element tree is inspected directly, without a file. Page is the third attribute in
    // writing order, hence index 2, and the single page is child 0; a new attribute ahead of Page
    // would shift this index.
    const xml::Element written = xml::writeElement(xpModFile(), *m);
    const auto& pageElement = std::get<xml::Element>(written.children[0].content);
    EXPECT_EQ(pageElement.attributes[2].value, c.written) << '"' << c.text << '"';
  }
}

// The shared ending of the messages that refuse a page position. The numbers 31, 47, 63, 79 and 95
// are accepted too but are listed by their words.
const std::string pageTakes = "0 to 15, Any, Lower, Upper, Even, Odd or 111";

// The failure text of a reading, "(read)" when it reads.
std::string failure(const std::expected<ModFile, std::string>& read) {
  // Turning success into a text lets one string comparison cover both outcomes, and error() is
  // never called on a result that holds a module.
  return read ? std::string("(read)") : read.error();
}

// An attribute, the raw XML value put into it and the message expected. The tests add the file
// name, and some also the page label, in front of the message.
struct RefusedValue {
  std::string attribute;
  std::string value;
  std::string message;
};

TEST_F(ModDescTest, RefusesAPageValueNamingTheFileThePageTheAttributeAndWhatItTakes) {
  // Values on both sides of each limit are tried: 16 is one past the plain positions and 256 one
  // past a byte. The label names the page by its position counted from 1 and its name in
  // parentheses; when the name itself is empty, the parentheses are left out.
  const std::vector<RefusedValue> cases = {
      {"Page", "16", "page 1 (time.lo): Page is \"16\", not " + pageTakes},
      {"Page", "255", "page 1 (time.lo): Page is \"255\", not " + pageTakes},
      {"Page", "256", "page 1 (time.lo): Page is \"256\", not " + pageTakes},
      {"Page", "Q", "page 1 (time.lo): Page is \"Q\", not " + pageTakes},
      {"Page", "-1", "page 1 (time.lo): Page is \"-1\", not " + pageTakes},
      {"Page", "0x7F", "page 1 (time.lo): Page is \"0x7F\", not " + pageTakes},
      {"Name", "", "page 1: Name is \"\", not a text of 1 to 20 bytes"},
      {"RAM", "2", "page 1 (time.lo): RAM is \"2\", not 0 or 1"},
      {"RAM", "true", "page 1 (time.lo): RAM is \"true\", not 0 or 1"},
      {"FAT", "", "page 1 (time.lo): FAT is \"\", not 0 or 1"},
      {"WriteProtect", "-1", "page 1 (time.lo): WriteProtect is \"-1\", not 0 or 1"},
      {"Bank", "3 ", "page 1 (time.lo): Bank is \"3 \", not 0 to 255"},
      {"Bank", "+3", "page 1 (time.lo): Bank is \"+3\", not 0 to 255"},
      {"Bank", "", "page 1 (time.lo): Bank is \"\", not 0 to 255"},
      {"Bank", "-1", "page 1 (time.lo): Bank is \"-1\", not 0 to 255"},
      {"Bank", "256", "page 1 (time.lo): Bank is \"256\", not 0 to 255"},
      {"PageGroup", "x", "page 1 (time.lo): PageGroup is \"x\", not 0 to 255"},
      {"BankGroup", "0x100", "page 1 (time.lo): BankGroup is \"0x100\", not 0 to 255"},
  };
  for (const RefusedValue& c : cases)
    EXPECT_EQ(failure(decodeModFileDesc("v.moddesc", withPageAttribute(c.attribute, c.value))),
              "v.moddesc: " + c.message)
        << c.attribute << "=\"" << c.value << '"';
  // Accepted counterparts at the edges of the same ranges, so that a reader refusing too much
  // fails here as well.
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"Page", "15"},
                                                        {"Page", "0"},
                                                        {"Page", "0x6F"},
                                                        {"Bank", " 3"},
                                                        {"Bank", "255"},
                                                        {"PageGroup", "255"},
                                                        {"BankGroup", "0"},
                                                        {"Identity", ""}})
    EXPECT_TRUE(decodeModFileDesc("v.moddesc", withPageAttribute(name, value)))
        << name << "=\"" << value << '"';
}

// A page name that would act on the terminal, break the line, end the
// message or is no UTF-8 is shown escaped, as every message shows one,
// whichever attribute of its page is refused; so is a refused value.
TEST_F(ModDescTest, ARefusedPageValueShowsThePageNameAndTheValueEscapedWithTheWholeReason) {
  // The whole name attribute as it is put into the page, either as text or as hexadecimal bytes,
  // and the name as the message must show it.
  struct Name {
    std::string attribute;
    std::string shown;
  };
  // The hexadecimal form brings in bytes an XML text cannot hold: 41 1B 5B 33 31 6D is A, escape,
  // then "[31m". The byte E9 followed by 42 is not UTF-8 and shows as the replacement character,
  // EF BF BD. Characters without a short escape show their decimal code: U+0085 as 133 and U+202E
  // as 8238.
  const std::vector<Name> names = {
      {"NameBytes=\"411B5B33316D\"", "A\\ESC[31m"},
      {"Name=\"A&#13;B\"", "A\\rB"},
      {"Name=\"A&#10;B\"", "A\\nB"},
      {"NameBytes=\"410742\"", "A\\aB"},
      {"NameBytes=\"41E942\"", "A\xEF\xBF\xBD"
                               "B"},
      {"Name=\"A&#x85;&#x202E;B\"", "A\\133\\8238B"},
  };
  // One refused value for each attribute of pageA other than the name. Line breaks and tabs are
  // given as character references, because raw ones would reach the reader as spaces.
  const std::vector<RefusedValue> values = {
      {"Identity", "0123456789", "Identity is \"0123456789\", not a text of at most 9 bytes"},
      {"Page", "99", "Page is \"99\", not " + pageTakes},
      {"Page", "9&#10;", "Page is \"9\\n\", not " + pageTakes},
      {"PageGroup", "256", "PageGroup is \"256\", not 0 to 255"},
      {"Bank", "300", "Bank is \"300\", not 0 to 255"},
      {"BankGroup", "-1", "BankGroup is \"-1\", not 0 to 255"},
      {"RAM", "2", "RAM is \"2\", not 0 or 1"},
      {"WriteProtect", "1&#9;", "WriteProtect is \"1\\t\", not 0 or 1"},
      {"FAT", "yes", "FAT is \"yes\", not 0 or 1"},
  };
  // Pairing each name with each value shows that the label does not depend on which attribute
  // fails.
  for (const Name& name : names)
    for (const RefusedValue& value : values) {
      std::string attributes = pageA;
      // Cuts from the start to the first space, which is exactly the leading name attribute. This
      // comes before the search below, since a longer or shorter name moves the positions of the
      // other attributes.
      attributes.replace(0, attributes.find(' '), name.attribute);
      const std::size_t at =
          attributes.find(" " + value.attribute + "=\"") + value.attribute.size() + 3;
      attributes.replace(at, attributes.find('"', at) - at, value.value);
      EXPECT_EQ(failure(decodeModFileDesc("v.moddesc", document(header, page(attributes)))),
                "v.moddesc: page 1 (" + name.shown + "): " + value.message)
          << name.attribute << " " << value.attribute;
    }
  // The attributes that pageA leaves to their other form or out.
  for (const Name& name : names) {
    std::string attributes = pageA;
    attributes.replace(0, attributes.find(' '), name.attribute);
    std::string identityBytes = attributes;
    // The count 13 is the length of Identity="T1" with its quotes. The digit pair 4G has the right
    // length but is not hexadecimal.
    identityBytes.replace(identityBytes.find("Identity=\"T1\""), 13, "IdentityBytes=\"4G\"");
    EXPECT_EQ(failure(decodeModFileDesc("v.moddesc", document(header, page(identityBytes)))),
              "v.moddesc: page 1 (" + name.shown +
                  "): IdentityBytes is \"4G\", not the hexadecimal digits of at most 9 bytes "
                  "other than 00")
        << name.attribute;
    EXPECT_EQ(failure(decodeModFileDesc("v.moddesc",
                                        document(header, page(attributes + " Custom=\"0\"")))),
              "v.moddesc: page 1 (" + name.shown + "): Custom is \"0\", not 64 hexadecimal digits")
        << name.attribute;
  }
  // A zero byte is refused in the name itself, which is shown in full.
  std::string zero = pageA;
  // The bytes are A and zero. Zero is refused within a text's bytes, yet the label still shows it,
  // as \NUL, instead of ending the name there.
  zero.replace(0, zero.find(' '), "NameBytes=\"4100\"");
  EXPECT_EQ(failure(decodeModFileDesc("v.moddesc", document(header, page(zero)))),
            "v.moddesc: page 1 (A\\NUL): NameBytes is \"4100\", not the hexadecimal digits of 1 "
            "to 20 bytes other than 00");
}

// Returns only the attribute string, so edits can be chained or applied to a header that was
// already changed, as the TitleBytes cases do through the last parameter.
std::string headerWith(const std::string& name, const std::string& value,
                       const std::string& attributesBefore = header) {
  std::string attributes = attributesBefore;
  // No space is searched for, because FileFormat opens the string. MemoryModules would also match
  // inside XMemoryModules, so the right one is found only because it stands first in the header.
  const std::size_t at = attributes.find(name + "=\"") + name.size() + 2;
  attributes.replace(at, attributes.find('"', at) - at, value);
  return attributes;
}

std::string withHeaderAttribute(const std::string& name, const std::string& value) {
  return document(headerWith(name, value), page(pageA));
}

TEST_F(ModDescTest, RefusesAHeaderValueNamingTheFileTheAttributeAndWhatItTakes) {
  // The shown values are escaped after the XML has been decoded: U+009B appears as its decimal
  // code 155. The Version case is a carriage return and ten digits, 11 bytes against a limit of
  // 10.
  const std::vector<RefusedValue> cases = {
      {"FileFormat", "MOD3", "FileFormat is \"MOD3\", not MOD1 or MOD2"},
      {"FileFormat", "mod1", "FileFormat is \"mod1\", not MOD1 or MOD2"},
      {"FileFormat", "", "FileFormat is \"\", not MOD1 or MOD2"},
      {"Category", "8", "Category is \"8\", not 0 to 7"},
      {"Category", "x", "Category is \"x\", not 0 to 7"},
      {"Hardware", "11", "Hardware is \"11\", not 0 to 10"},
      {"MemoryModules", "-1", "MemoryModules is \"-1\", not 0 to 255"},
      {"MemoryModules", "256", "MemoryModules is \"256\", not 0 to 255"},
      {"XMemoryModules", "one", "XMemoryModules is \"one\", not 0 to 255"},
      // A refused value is shown escaped, as a name is.
      {"Category", "1&#10;2&#x9B;", "Category is \"1\\n2\\155\", not 0 to 7"},
      {"Version", "&#13;2345678901",
       "Version is \"\\r2345678901\", not a text of at most 10 bytes"},
  };
  for (const RefusedValue& c : cases)
    EXPECT_EQ(failure(decodeModFileDesc("v.moddesc", withHeaderAttribute(c.attribute, c.value))),
              "v.moddesc: " + c.message)
        << c.attribute << "=\"" << c.value << '"';
  // The upper end of each range is accepted, which together with the refusals above pins the limit
  // from both sides.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"FileFormat", "MOD2"}, {"Category", "7"}, {"Hardware", "10"}, {"MemoryModules", "255"}})
    EXPECT_TRUE(decodeModFileDesc("v.moddesc", withHeaderAttribute(name, value)))
        << name << "=\"" << value << '"';
}

// A text attribute and the field of the module file that holds it.
struct TextField {
  // Chooses the helper that puts the value in, and with it whether the message carries a page
  // label.
  bool onPage;
  std::string attribute;
  // The limit in bytes, not characters.
  std::size_t width;
  std::function<std::string(const ModFile&)> read;
};

// `n` bytes of UTF-8 in about half as many characters: a leading "x" when
// n is odd, then two-byte letters.
std::string twoByteText(std::size_t n) {
  // For n = 9 this gives "x" and four letters of two bytes, 9 bytes in 5 characters; for n = 10 it
  // gives five letters.
  std::string out(n % 2, 'x');
  for (std::size_t i = 0; i < n / 2; ++i)
    out += "\xC3\x84";
  return out;
}

TEST_F(ModDescTest, KeepsATextThatFitsItsFieldAndRefusesALongerOneNamingTheLimit) {
  // The widths are written out as numbers instead of taken from the module header, so changing a
  // field width there fails here until the table is changed too.
  const std::vector<TextField> fields = {
      {false, "Title", 50, [](const ModFile& m) { return m.title; }},
      {false, "Version", 10, [](const ModFile& m) { return m.version; }},
      {false, "PartNumber", 20, [](const ModFile& m) { return m.partNumber; }},
      {false, "Author", 50, [](const ModFile& m) { return m.author; }},
      {false, "Copyright", 100, [](const ModFile& m) { return m.copyright; }},
      {false, "License", 200, [](const ModFile& m) { return m.license; }},
      {false, "Comments", 255, [](const ModFile& m) { return m.comments; }},
      {true, "Name", 20, [](const ModFile& m) { return m.pages.at(0).pageName; }},
      {true, "Identity", 9, [](const ModFile& m) { return m.pages.at(0).identity; }},
  };
  for (const TextField& f : fields) {
    const auto with = [&](const std::string& value) {
      return f.onPage ? withPageAttribute(f.attribute, value)
                      : withHeaderAttribute(f.attribute, value);
    };
    // Both texts fill the field to its last byte. They must come back whole, which rules out a
    // lost final byte and a two-byte letter cut in half.
    for (const std::string& fits : {std::string(f.width, 'a'), twoByteText(f.width)}) {
      const auto m = decodeModFileDesc("t.moddesc", with(fits));
      ASSERT_TRUE(m) << f.attribute << ": " << m.error();
      EXPECT_EQ(f.read(*m), fits) << f.attribute;
    }
    const std::string takes = f.attribute == "Name" ? "1 to " : "at most ";
    // One byte over, in as many characters as bytes and in fewer.
    for (const std::string& over : {std::string(f.width + 1, 'a'), twoByteText(f.width + 1)}) {
      // A header text has no label. When Name is the attribute refused, the label shows the
      // overlong name in full, so the same text appears twice in the message; for Identity the
      // page keeps its usual name.
      const std::string owner = !f.onPage               ? ""
                                : f.attribute == "Name" ? "page 1 (" + over + "): "
                                                        : "page 1 (time.lo): ";
      // The second text separates bytes from characters: for Version, 11 bytes are only 6
      // characters, and a limit counted in characters would let it pass.
      EXPECT_EQ(failure(decodeModFileDesc("t.moddesc", with(over))),
                "t.moddesc: " + owner + f.attribute + " is \"" + over + "\", not a text of " +
                    takes + std::to_string(f.width) + " bytes")
          << f.attribute;
    }
  }
}

TEST_F(ModDescTest, TheFirstRefusedValueIsNamedTheHeaderBeforeThePages) {
  std::string upper = pageB;
  upper.replace(upper.find("0x3F"), 4, "16");
  // The first page is valid, so the message has to count on to page 2 and use that page's own
  // name.
  const std::string secondPage = document(header, page(pageA) + page(upper));
  EXPECT_EQ(failure(decodeModFileDesc("v.moddesc", secondPage)),
            "v.moddesc: page 2 (time.hi): Page is \"16\", not " + pageTakes);
  std::string badHeader = header;
  badHeader.replace(badHeader.find("MOD1"), 4, "MOD3");
  // Both the header and the second page hold a refused value now, and the single message must be
  // about the header.
  EXPECT_EQ(failure(decodeModFileDesc("v.moddesc", document(badHeader, page(pageA) + page(upper)))),
            "v.moddesc: FileFormat is \"MOD3\", not MOD1 or MOD2");
}

// Pages of bank group 1 at page 8 in the banks given, none in a page group.
std::string bankedPages(const std::vector<int>& banks) {
  std::string pages;
  for (std::size_t i = 0; i < banks.size(); ++i)
    pages += page("Name=\"b" + std::to_string(i) +
                  "\" Identity=\"\" Page=\"8\" PageGroup=\"0\" Bank=\"" + std::to_string(banks[i]) +
                  "\" BankGroup=\"1\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"");
  return pages;
}

TEST_F(ModDescTest, RefusesWhatTheModuleReadersWouldRefuse) {
  // Each value here is acceptable by itself; what is tested from here on is how the pages fit
  // together. Banks 1 and 2 make a complete pair, while a repeated bank 2 is refused as a page
  // loss.
  EXPECT_TRUE(decodeModFileDesc("m.moddesc", document(header, bankedPages({1, 2}))));
  EXPECT_EQ(failure(decodeModFileDesc("m.moddesc", document(header, bankedPages({1, 2, 2})))),
            "m.moddesc: bad configured module, causing page loss");
  // A banked page starts on bank 1.
  EXPECT_EQ(failure(decodeModFileDesc("m.moddesc", document(header, bankedPages({2, 3})))),
            "m.moddesc: page 1 (b0): a banked page of bank group 1 without bank 1");
  EXPECT_EQ(failure(decodeModFileDesc("m.moddesc", document(header, bankedPages({0, 2})))),
            "m.moddesc: page 1 (b0): a banked page of bank group 1 without bank 1");
  // The banks may come in a different order, as long as bank 1 is among them.
  EXPECT_TRUE(decodeModFileDesc("m.moddesc", document(header, bankedPages({3, 1, 2, 4}))));
  // Pages of a bank group that switches no banks are single pages, which a
  // page number holds one of.
  for (const std::vector<int>& banks : {std::vector{1, 1}, std::vector{0, 1}, std::vector{0, 0}})
    EXPECT_EQ(failure(decodeModFileDesc("m.moddesc", document(header, bankedPages(banks)))),
              "m.moddesc: pages 1 (b0) and 2 (b1) are both at page 8")
        << banks[0] << banks[1];
  // A banked page of one page alone needs its bank 1 too; a page of bank 0
  // or 1 alone switches no banks.
  EXPECT_EQ(failure(decodeModFileDesc("m.moddesc", document(header, bankedPages({2})))),
            "m.moddesc: page 1 (b0): a banked page of bank group 1 without bank 1");
  EXPECT_TRUE(decodeModFileDesc("m.moddesc", document(header, bankedPages({1}))));
  EXPECT_TRUE(decodeModFileDesc("m.moddesc", document(header, bankedPages({0}))));

  // A standard peripheral without pages is an extended memory module, or
  // an ordinary memory module that no reader takes.
  EXPECT_TRUE(decodeModFileDesc("m.moddesc", document(header, "")));
  // The header's category is the standard peripheral and its MemoryModules stays 2. With the
  // extended count at 0 and no pages, only an ordinary memory module is left.
  EXPECT_EQ(
      failure(decodeModFileDesc("m.moddesc", document(headerWith("XMemoryModules", "0"), ""))),
      "m.moddesc: Ordinary memory modules are not needed");

  std::string pages;
  // All these pages use the position "Any" in bank group 0 and do not count as colliding, so the
  // number of pages is the only limit reached. One more page makes the 256 of the message.
  for (std::size_t i = 0; i < maxPages; ++i)
    pages += page("Name=\"p" + std::to_string(i) +
                  "\" Identity=\"\" Page=\"Any\" PageGroup=\"0\" "
                  "Bank=\"1\" BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"");
  EXPECT_TRUE(decodeModFileDesc("m.moddesc", document(header, pages)));
  EXPECT_EQ(failure(decodeModFileDesc("m.moddesc", document(header, pages + page(pageA)))),
            "m.moddesc: a module file holds at most 255 pages, not 256");
}

TEST_F(ModDescTest, MissingMemoryModuleCountsReadAsZero) {
  std::string attributes = header;
  // With no length given, erase removes everything to the end of the string, so both counts go at
  // once. The space in the search keeps XMemoryModules from matching.
  attributes.erase(attributes.find(" MemoryModules"));
  const auto m = decodeModFileDesc("old.moddesc", document(attributes, page(pageA)));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->memModules, 0u);
  EXPECT_EQ(m->xmemModules, 0u);
}

TEST_F(ModDescTest, RefusesDocumentsOfAnotherShape) {
  // Removing a required attribute is an error of shape, unlike an empty value: a header without
  // Comments is refused, while Comments="" would be read as an empty text.
  std::string noComments = header;
  noComments.erase(noComments.find(" Comments"), std::string(" Comments=\"two pages\"").size());
  std::string noIdentity = pageA;
  noIdentity.erase(noIdentity.find(" Identity"), std::string(" Identity=\"T1\"").size());
  // The list covers text that is no XML, a second root, a wrong root name, missing and unknown
  // attributes, foreign or nested elements, stray text and a namespace. They share one general
  // message, while a refused value in a well-shaped document gets a message naming its attribute.
  const std::vector<std::string> refused = {
      "",
      "not xml",
      document(header, page(pageA)) + "<ModFile/>",
      "<Module " + header + "/>",
      document(noComments, page(pageA)),
      document(header, page(noIdentity)),
      document(header + R"( Extra="1")", page(pageA)),
      document(header, page(pageA + R"( Extra="1")")),
      document(header, page(pageA) + "<Other/>"),
      document(header, page(pageA) + "text"),
      document(header, "<Page " + pageA + "><Page " + pageB + "/></Page>"),
      document(header + R"( xmlns="urn:x")", page(pageA)),
  };
  for (const std::string& d : refused)
    EXPECT_EQ(decodeModFileDesc("s.moddesc", d).error(),
              "s.moddesc: cannot parse module description")
        << d;
}

TEST_F(ModDescTest, AttributeOrderDoesNotMatterOnReading) {
  // The attributes of pageA back to front with the same values, so the two modules must be equal
  // as a whole.
  std::string reversed = R"(FAT="1" WriteProtect="1" RAM="0" BankGroup="0" Bank="1" )"
                         R"(PageGroup="1" Page="Lower" Identity="T1" Name="time.lo")";
  const auto a = decodeModFileDesc("o.moddesc", document(header, page(reversed)));
  const auto b = decodeModFileDesc("o.moddesc", document(header, page(pageA)));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
}

TEST_F(ModDescTest, FileFailuresCarryThePath) {
  EXPECT_EQ(readModFileDesc(path("none.moddesc")).error(),
            path("none.moddesc") + ": unable to read module file description file");
  // A directory exists but cannot be read as a file, and it gives the same message as a path that
  // does not exist.
  EXPECT_EQ(readModFileDesc(dir_.string()).error(),
            dir_.string() + ": unable to read module file description file");
  // An empty file can be read, so it gets past the reading step and fails in parsing with the
  // other message.
  const std::string empty = file("empty.moddesc", "");
  EXPECT_EQ(readModFileDesc(empty).error(), empty + ": cannot parse module description");
  const std::string good = file("good.moddesc", example);
  EXPECT_TRUE(readModFileDesc(good));
}

TEST_F(ModDescTest, RefusesExternalEntitiesWithoutReadingThem) {
  // The entity's target exists and holds a valid page. If the reader expanded the entity, the
  // document would be complete and accepted, so the refusal shows that it did not.
  const std::string target = file("pages.xml", page(pageA));
  const std::string d = "<?xml version=\"1.0\"?>\n<!DOCTYPE ModFile [<!ENTITY pages SYSTEM \"" +
                        target + "\">]>\n<ModFile " + header + ">&pages;</ModFile>\n";
  EXPECT_EQ(decodeModFileDesc("e.moddesc", d).error(),
            "e.moddesc: cannot parse module description");
  // An entity declared inside the document, which needs no other file to resolve. Used in the
  // title below, it must be refused too.
  const std::string inAttribute =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE ModFile [<!ENTITY t \"T\">]>\n"
      "<ModFile " +
      header + " >" + page(pageA) + "</ModFile>";
  std::string titled = inAttribute;
  // The count 16 is the length of the title as it stands in the XML, with the ampersand written as
  // five characters.
  titled.replace(titled.find("Time &amp; Money"), 16, "&t;");
  EXPECT_FALSE(decodeModFileDesc("e.moddesc", titled));
}

TEST_F(ModDescTest, WritingRefusesWhatReadingWouldRefuse) {
  ModFile m;
  m.pages.push_back(Page{});
  // The writer puts its own prefix before the reason, and the path comes first as it does when
  // reading.
  EXPECT_THAT(write(path("bad.moddesc"), m).error(),
              ::testing::StartsWith(path("bad.moddesc") + ": cannot write module description: "));
  m.pages[0].pageName = "p";
  // One byte more than the title field holds.
  m.title = std::string(titleWidth + 1, 't');
  EXPECT_FALSE(write(path("bad.moddesc"), m));
  // Neither refused write may leave a file at the target, not even an empty one.
  EXPECT_FALSE(fs::exists(path("bad.moddesc")));
}

// A module of one page whose texts are the fixture's but for `change`.
ModFile onePageModule(const std::function<void(ModFile&)>& change) {
  // The change is made to the decoded module, past the reader's checks, so it can set bytes that
  // the text form of an attribute could not carry. The document is a valid one, since its result
  // is used without a check.
  auto m = decodeModFileDesc("x.moddesc", document(header, page(pageA)));
  change(*m);
  return *m;
}

// A text field to set, the text put into it and the attribute the writer must produce for it.
struct BytesCase {
  std::string name;
  std::function<void(ModFile&, const std::string&)> set;
  std::string text;
  // The attribute written and its value.
  std::string written;
};

TEST_F(ModDescTest, TextsThatXmlCannotCarryAreWrittenAsTheirBytesAndReadBackTheSame) {
  // Four letters, counting the single byte E9, a space and 45 more bytes E9 make exactly 50 bytes,
  // the width of a title. The written form has 100 digits, so the limit has to apply to the bytes
  // and not to the digits.
  const std::string latin50 = "Caf\xE9 " + std::string(45, '\xE9');
  std::string latin50Hex = "436166E920";
  for (int i = 0; i < 45; ++i)
    latin50Hex += "E9";
  // The texts fail for two reasons. Some are no valid UTF-8: single Latin-1 bytes, a lead byte
  // alone, overlong forms such as C0 AF for the slash and C1 BF for DEL, and ED A0 80, which is
  // the surrogate U+D800. Others are valid UTF-8 but hold characters XML 1.0 does not allow: codes
  // 1 and 7 and U+FFFF.
  const std::vector<BytesCase> cases = {
      {"title of 50 Latin-1 bytes", [](ModFile& m, const std::string& t) { m.title = t; }, latin50,
       "TitleBytes=\"" + latin50Hex + "\""},
      {"comments", [](ModFile& m, const std::string& t) { m.comments = t; }, "na\xEFve",
       "CommentsBytes=\"6E61EF7665\""},
      {"page name", [](ModFile& m, const std::string& t) { m.pages[0].pageName = t; }, "Caf\xE9",
       "NameBytes=\"436166E9\""},
      {"identity", [](ModFile& m, const std::string& t) { m.pages[0].identity = t; },
       "\xE9t\xE9-1A", "IdentityBytes=\"E974E92D3141\""},
      {"a lone lead byte", [](ModFile& m, const std::string& t) { m.author = t; }, "\xC3",
       "AuthorBytes=\"C3\""},
      {"a control byte", [](ModFile& m, const std::string& t) { m.version = t; }, "bell\a",
       "VersionBytes=\"62656C6C07\""},
      {"an overlong slash", [](ModFile& m, const std::string& t) { m.title = t; }, "\xC0\xAF",
       "TitleBytes=\"C0AF\""},
      {"an overlong DEL", [](ModFile& m, const std::string& t) { m.title = t; }, "\xC1\xBF",
       "TitleBytes=\"C1BF\""},
      {"a title with code 1", [](ModFile& m, const std::string& t) { m.title = t; },
       "A\x01"
       "B",
       "TitleBytes=\"410142\""},
      {"a title with U+FFFF", [](ModFile& m, const std::string& t) { m.title = t; },
       "A\xEF\xBF\xBF", "TitleBytes=\"41EFBFBF\""},
      {"a three-byte overlong slash", [](ModFile& m, const std::string& t) { m.license = t; },
       "\xE0\x80\xAF", "LicenseBytes=\"E080AF\""},
      {"a surrogate", [](ModFile& m, const std::string& t) { m.copyright = t; }, "\xED\xA0\x80",
       "CopyrightBytes=\"EDA080\""},
      {"an overlong page name", [](ModFile& m, const std::string& t) { m.pages[0].pageName = t; },
       "P\xC0\xAF", "NameBytes=\"50C0AF\""},
      {"an overlong identity", [](ModFile& m, const std::string& t) { m.pages[0].identity = t; },
       "\xC1\xBF", "IdentityBytes=\"C1BF\""},
  };
  for (const BytesCase& c : cases) {
    const ModFile m = onePageModule([&](ModFile& module) { c.set(module, c.text); });
    const std::string target = path("b.moddesc");
    ASSERT_TRUE(write(target, m)) << c.name;
    const std::string written = common::readFileBytes(target);
    // The spaces on both sides make this match one whole attribute, so extra digits or a longer
    // attribute name would not pass.
    EXPECT_THAT(written, ::testing::HasSubstr(" " + c.written + " ")) << c.name;
    // Gives the plain form of the same attribute, for example Title=" from TitleBytes="C0AF". It
    // must be absent, since the reader refuses a text given in both forms.
    const std::string plain = c.written.substr(0, c.written.find("Bytes=")) + "=\"";
    EXPECT_THAT(written, ::testing::Not(::testing::HasSubstr(" " + plain))) << c.name;
    const auto back = readModFileDesc(target);
    ASSERT_TRUE(back) << c.name << ": " << back.error();
    // Comparing whole modules shows that the bytes came back unchanged and that no neighbouring
    // field was disturbed.
    EXPECT_EQ(*back, m) << c.name;
  }
}

TEST_F(ModDescTest, TextBytesAreReadInEitherCaseAndRefusedNamingTheAttribute) {
  // Two edits turn the title into its byte form: first the attribute name, then the value, whose
  // lower-case e9 must read as the byte E9.
  std::string titleBytes = header;
  titleBytes.replace(titleBytes.find("Title="), 6, "TitleBytes=");
  titleBytes.replace(titleBytes.find("Time &amp; Money"), 16, "436166e9");
  const auto m = decodeModFileDesc("t.moddesc", document(titleBytes, page(pageA)));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->title, "Caf\xE9");

  const std::string takes50 = "not the hexadecimal digits of at most 50 bytes other than 00";
  // In turn: an odd number of digits, a space between pairs, a letter that is no digit, a zero
  // byte in the middle, and 102 digits, which are 51 bytes against a limit of 50.
  const std::vector<RefusedValue> cases = {
      {"TitleBytes", "436", "TitleBytes is \"436\", " + takes50},
      {"TitleBytes", "43 61", "TitleBytes is \"43 61\", " + takes50},
      {"TitleBytes", "4G", "TitleBytes is \"4G\", " + takes50},
      {"TitleBytes", "4300E9", "TitleBytes is \"4300E9\", " + takes50},
      {"TitleBytes", std::string(102, 'E'),
       "TitleBytes is \"" + std::string(102, 'E') + "\", " + takes50},
  };
  for (const RefusedValue& c : cases)
    EXPECT_EQ(
        failure(decodeModFileDesc(
            "t.moddesc", document(headerWith(c.attribute, c.value, titleBytes), page(pageA)))),
        "t.moddesc: " + c.message)
        << c.value;
  // The header keeps its Title here, so the added attribute gives the same text a second time. The
  // message names the pair instead of preferring one of them.
  EXPECT_EQ(
      failure(decodeModFileDesc("t.moddesc", document(header + " TitleBytes=\"41\"", page(pageA)))),
      "t.moddesc: Title and TitleBytes are both given");

  std::string nameBytes = pageA;
  // The count 14 is the length of Name="time.lo" with its quotes. An empty byte form is refused
  // like an empty name, and the label then has no parentheses.
  nameBytes.replace(nameBytes.find("Name=\"time.lo\""), 14, "NameBytes=\"\"");
  EXPECT_EQ(failure(decodeModFileDesc("t.moddesc", document(header, page(nameBytes)))),
            "t.moddesc: page 1: NameBytes is \"\", not the hexadecimal digits of 1 to 20 bytes "
            "other than 00");
  nameBytes.replace(nameBytes.find("Identity=\"T1\""), 13,
                    "IdentityBytes=\"E9E9E9E9E9E9E9E9E9E9\"");
  // The empty quotes belong to NameBytes, the only empty value left, so this gives the page a name
  // again and the identity of 10 bytes becomes the first refused value. The last byte of the name,
  // E9, shows as the replacement character.
  nameBytes.replace(nameBytes.find("\"\""), 2, "\"436166E9\"");
  EXPECT_EQ(failure(decodeModFileDesc("t.moddesc", document(header, page(nameBytes)))),
            "t.moddesc: page 1 (Caf\xEF\xBF\xBD): IdentityBytes is \"E9E9E9E9E9E9E9E9E9E9\", not "
            "the hexadecimal digits of at most 9 bytes other than 00");
}

TEST_F(ModDescTest, FlagsAndCustomBlocksAreWrittenOnlyWhereTheyDifferFromTheirAbsence) {
  const ModFile plain = onePageModule([](ModFile&) {});
  ASSERT_TRUE(write(path("plain.moddesc"), plain));
  const std::string plainText = common::readFileBytes(path("plain.moddesc"));
  // Leaving these out keeps the written text the same as for a module that never had them, and the
  // reader fills in the same values when they are absent.
  for (const char* absent : {"Original=", "AppAutoUpdate=", "Custom="})
    EXPECT_THAT(plainText, ::testing::Not(::testing::HasSubstr(absent)));

  std::string custom = "0123456789ABCDEF";
  // Each step doubles the string, from 16 digits to 32 and then to 64, the full length of a block.
  custom += custom;
  custom += custom;
  const ModFile changed = onePageModule([](ModFile& m) {
    m.original = false;
    m.appAutoUpdate = false;
    m.customHeader = common::Bytes(customSize, '\x11');
    m.pages[0].pageCustom = emptyCustom();
    // Changes only the last byte of the block, so the expected text is 62 zeros followed by FE.
    // One differing byte is enough to have the whole block written.
    m.pages[0].pageCustom[31] = '\xFE';
  });
  ASSERT_TRUE(write(path("changed.moddesc"), changed));
  const std::string changedText = common::readFileBytes(path("changed.moddesc"));
  // The optional attributes follow the module counts in this order and end the start tag; on a
  // page, Custom comes after FAT.
  EXPECT_THAT(changedText,
              ::testing::HasSubstr(" XMemoryModules=\"1\" Original=\"0\" AppAutoUpdate=\"0\" "
                                   "Custom=\"" +
                                   std::string(64, '1') + "\">"));
  EXPECT_THAT(changedText,
              ::testing::HasSubstr(" FAT=\"1\" Custom=\"" + std::string(62, '0') + "FE\"/>"));
  const auto back = readModFileDesc(path("changed.moddesc"));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, changed);

  const auto lower = decodeModFileDesc(
      "c.moddesc", document(header + " Original=\"1\" Custom=\"" + custom + "\"", page(pageA)));
  // Original="1" says what its absence says too. The writer leaves it out, but the reader has to
  // accept it.
  ASSERT_TRUE(lower) << lower.error();
  EXPECT_TRUE(lower->original);
  // The first 16 digits give these eight bytes. None of them is zero, so the string literal is
  // taken at its full length.
  EXPECT_EQ(lower->customHeader.substr(0, 8), common::Bytes("\x01\x23\x45\x67\x89\xAB\xCD\xEF"));
}

TEST_F(ModDescTest, RefusesAFlagOrCustomBlockNamingTheAttributeAndWhatItTakes) {
  const std::string digits64 = "not 64 hexadecimal digits";
  const std::vector<RefusedValue> cases = {
      {"Original", "2", "Original is \"2\", not 0 or 1"},
      {"Original", "", "Original is \"\", not 0 or 1"},
      {"AppAutoUpdate", "yes", "AppAutoUpdate is \"yes\", not 0 or 1"},
      {"Custom", std::string(62, '0'), "Custom is \"" + std::string(62, '0') + "\", " + digits64},
      {"Custom", std::string(66, '0'), "Custom is \"" + std::string(66, '0') + "\", " + digits64},
      {"Custom", std::string(63, '0') + "x",
       "Custom is \"" + std::string(63, '0') + "x\", " + digits64},
  };
  for (const RefusedValue& c : cases) {
    const std::string attribute = " " + c.attribute + "=\"" + c.value + "\"";
    EXPECT_EQ(failure(decodeModFileDesc("f.moddesc", document(header + attribute, page(pageA)))),
              "f.moddesc: " + c.message)
        << c.attribute << "=\"" << c.value << '"';
    // Custom is taken by the header and by a page, so the same values are tried on a page, where
    // the message gains the page label.
    if (c.attribute == "Custom") {
      EXPECT_EQ(failure(decodeModFileDesc("f.moddesc", document(header, page(pageA + attribute)))),
                "f.moddesc: page 1 (time.lo): " + c.message)
          << c.value;
    }
  }
}

TEST_F(ModDescTest, WritingReplacesAnExistingFile) {
  // The old contents are no valid description, so reading the title back works only if they were
  // replaced and not added to.
  const std::string target = file("r.moddesc", "old");
  ModFile m;
  m.fileformat = "MOD1";
  m.title = "new";
  ASSERT_TRUE(write(target, m));
  EXPECT_EQ(readModFileDesc(target)->title, "new");
}

} // namespace
} // namespace vornale::file::nut
