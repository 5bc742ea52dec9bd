#include "file/nut/mod_file.hpp"

#include "common/file_io.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vornale::file::nut {
namespace {

namespace fs = std::filesystem;
namespace xml = platform::xml;

class ModDescTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("moddesc-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string file(const std::string& name, const std::string& contents) const {
    std::ofstream(path(name), std::ios::binary) << contents;
    return path(name);
  }

  // Writes the description through a commit of its own.
  static std::expected<void, std::string> write(const std::string& target, const ModFile& m) {
    common::StagedFiles outputs;
    auto written = writeModFileDesc(outputs, xpModFile(), target, m);
    if (written)
      outputs.commit();
    return written;
  }

  fs::path dir_;
};

const std::string header =
    R"(FileFormat="MOD1" Title="Time &amp; Money" Version="1A" PartNumber="82182A" )"
    R"(Author="Anna" Copyright="(c) 1981" License="" Comments="two pages" Category="4" )"
    R"(Hardware="3" MemoryModules="2" XMemoryModules="1")";

std::string page(const std::string& attributes) { return "<Page " + attributes + "/>"; }

const std::string pageA = R"(Name="time.lo" Identity="T1" Page="Lower" PageGroup="1" Bank="1" )"
                          R"(BankGroup="0" RAM="0" WriteProtect="1" FAT="1")";
const std::string pageB = R"(Name="time.hi" Identity="" Page="0x3F" PageGroup="1" Bank="-1" )"
                          R"(BankGroup="2" RAM="1" WriteProtect="0" FAT="0")";

std::string document(const std::string& head, const std::string& content) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- taken apart -->\n<ModFile " + head +
         ">\n  " + content + "\n</ModFile>\n";
}

const std::string example =
    document(header, page(pageA) + "\n  <!-- upper half -->\n  " + page(pageB));

TEST_F(ModDescTest, ReadsEveryAttributeAndCompletesTheRest) {
  const auto m = decodeModFileDesc("x.moddesc", example);
  ASSERT_TRUE(m) << m.error();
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
  EXPECT_EQ(m->customHeader, emptyCustom());
  EXPECT_TRUE(m->original);
  EXPECT_TRUE(m->appAutoUpdate);
  EXPECT_EQ(m->numPages, 2u);
  ASSERT_EQ(m->pages.size(), 2u);
  const Page& a = m->pages[0];
  EXPECT_EQ(a.pageName, "time.lo");
  EXPECT_EQ(a.identity, "T1");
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
  EXPECT_EQ(b.bank, -1);
  EXPECT_EQ(b.bankGroup, 2);
  EXPECT_TRUE(b.ram);
  EXPECT_FALSE(b.writeProtect);
  EXPECT_FALSE(b.fat);
}

TEST_F(ModDescTest, WritesBackTheSameAttributesInTableOrder) {
  const auto m = decodeModFileDesc("x.moddesc", example);
  ASSERT_TRUE(m);
  ASSERT_TRUE(write(path("out.moddesc"), *m));
  const std::string written = common::readFileBytes(path("out.moddesc"));
  EXPECT_THAT(written, ::testing::StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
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
  EXPECT_EQ(back->numPages, 0u);
  EXPECT_TRUE(back->pages.empty());
}

std::string withPageAttribute(const std::string& name, const std::string& value) {
  std::string attributes = pageA;
  const std::size_t at = attributes.find(" " + name + "=\"") + name.size() + 3;
  attributes.replace(at, attributes.find('"', at) - at, value);
  return document(header, page(attributes));
}

struct PositionCase {
  std::string text;
  std::optional<std::int64_t> code;
  std::string written;
};

TEST_F(ModDescTest, ReadsAndWritesPagePositions) {
  const std::vector<PositionCase> cases = {
      {"Any", 31, "Any"},
      {"Lower", 47, "Lower"},
      {"Upper", 63, "Upper"},
      {"Even", 79, "Even"},
      {"Odd", 95, "Odd"},
      {"95", 95, "Odd"},
      {"0x5F", 95, "Odd"},
      {"0o137", 95, "Odd"},
      {"3", 3, "3"},
      {" 3", 3, "3"},
      {"(3)", 3, "3"},
      {"0x6F", 111, "111"},
      {"-1", -1, "-1"},
      {"- 1", -1, "-1"},
      {"odd", {}, ""},
      {"ANY", {}, ""},
      {"3 ", {}, ""},
      {"+3", {}, ""},
      {"", {}, ""},
      {"3.0", {}, ""},
      {"0x", {}, ""},
      {"1e3", {}, ""},
      {"99999999999999999999", {}, ""},
  };
  for (const PositionCase& c : cases) {
    const auto m = decodeModFileDesc("p.moddesc", withPageAttribute("Page", c.text));
    if (!c.code) {
      EXPECT_FALSE(m) << '"' << c.text << '"';
      continue;
    }
    ASSERT_TRUE(m) << '"' << c.text << '"';
    EXPECT_EQ(m->pages[0].page, *c.code) << '"' << c.text << '"';
    const xml::Element written = xml::writeElement(xpModFile(), *m);
    const auto& pageElement = std::get<xml::Element>(written.children[0].content);
    EXPECT_EQ(pageElement.attributes[2].value, c.written) << '"' << c.text << '"';
  }
}

TEST_F(ModDescTest, RefusesValuesOutsideTheirForms) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"Name", ""}, {"RAM", "2"},       {"RAM", "true"},
      {"FAT", ""},  {"Bank", "3 "},     {"Bank", "+3"},
      {"Bank", ""}, {"PageGroup", "x"}, {"WriteProtect", "-1"},
  };
  for (const auto& [name, value] : refused)
    EXPECT_EQ(decodeModFileDesc("v.moddesc", withPageAttribute(name, value)).error(),
              "v.moddesc: cannot parse module description")
        << name << "=\"" << value << '"';
  for (const std::string& head :
       {std::string(R"(Category="8")"), std::string(R"(Hardware="11")"),
        std::string(R"(Category="x")"), std::string(R"(MemoryModules="-1")"),
        std::string(R"(XMemoryModules="one")")}) {
    std::string attributes = header;
    const std::string name = head.substr(0, head.find('='));
    const std::size_t at = attributes.find(name + "=\"");
    attributes.replace(at, attributes.find('"', at + name.size() + 2) + 1 - at, head);
    EXPECT_FALSE(decodeModFileDesc("v.moddesc", document(attributes, page(pageA)))) << head;
  }
  EXPECT_TRUE(decodeModFileDesc("v.moddesc", withPageAttribute("Bank", " 3")));
  EXPECT_TRUE(decodeModFileDesc("v.moddesc", withPageAttribute("Identity", "")));
}

TEST_F(ModDescTest, MissingMemoryModuleCountsReadAsZero) {
  std::string attributes = header;
  attributes.erase(attributes.find(" MemoryModules"));
  const auto m = decodeModFileDesc("old.moddesc", document(attributes, page(pageA)));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->memModules, 0u);
  EXPECT_EQ(m->xmemModules, 0u);
}

TEST_F(ModDescTest, RefusesDocumentsOfAnotherShape) {
  std::string noComments = header;
  noComments.erase(noComments.find(" Comments"), std::string(" Comments=\"two pages\"").size());
  std::string noIdentity = pageA;
  noIdentity.erase(noIdentity.find(" Identity"), std::string(" Identity=\"T1\"").size());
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
  EXPECT_EQ(readModFileDesc(dir_.string()).error(),
            dir_.string() + ": unable to read module file description file");
  const std::string empty = file("empty.moddesc", "");
  EXPECT_EQ(readModFileDesc(empty).error(), empty + ": cannot parse module description");
  const std::string good = file("good.moddesc", example);
  EXPECT_TRUE(readModFileDesc(good));
}

TEST_F(ModDescTest, RefusesExternalEntitiesWithoutReadingThem) {
  const std::string target = file("pages.xml", page(pageA));
  const std::string d = "<?xml version=\"1.0\"?>\n<!DOCTYPE ModFile [<!ENTITY pages SYSTEM \"" +
                        target + "\">]>\n<ModFile " + header + ">&pages;</ModFile>\n";
  EXPECT_EQ(decodeModFileDesc("e.moddesc", d).error(),
            "e.moddesc: cannot parse module description");
  const std::string inAttribute =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE ModFile [<!ENTITY t \"T\">]>\n"
      "<ModFile " +
      header + " >" + page(pageA) + "</ModFile>";
  std::string titled = inAttribute;
  titled.replace(titled.find("Time &amp; Money"), 16, "&t;");
  EXPECT_FALSE(decodeModFileDesc("e.moddesc", titled));
}

TEST_F(ModDescTest, WritingRefusesWhatReadingWouldRefuse) {
  ModFile m;
  m.pages.push_back(Page{});
  EXPECT_THAT(write(path("bad.moddesc"), m).error(),
              ::testing::StartsWith(path("bad.moddesc") + ": cannot write module description: "));
  m.pages[0].pageName = "p";
  m.title = std::string("bell\a");
  EXPECT_FALSE(write(path("bad.moddesc"), m));
  m.title = "\xC3";
  EXPECT_FALSE(write(path("bad.moddesc"), m));
  EXPECT_FALSE(fs::exists(path("bad.moddesc")));
}

TEST_F(ModDescTest, WritingReplacesAnExistingFile) {
  const std::string target = file("r.moddesc", "old");
  ModFile m;
  m.title = "new";
  ASSERT_TRUE(write(target, m));
  EXPECT_EQ(readModFileDesc(target)->title, "new");
}

} // namespace
} // namespace vornale::file::nut
