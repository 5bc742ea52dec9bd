// The board tool on module files in a temporary directory: the files it
// writes (and deletes), their texts, the allocation report, and the
// failures that leave every file as it was. The module files are built by
// pendra from descriptions and ROM files written here; the page image
// sources are read back into the words of the pages they hold.

#include "module_pages.hpp"
#include "run_program.hpp"

#include "file/nut/hardware.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

using file::nut::Hardware;

constexpr std::int64_t anyPage = 0x1F;

// A page image per seed: distinct seeds give distinct 10-bit images.
Words wordsOf(std::uint16_t seed) {
  Words out(4096);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint16_t>((seed * 0x101u + i * 13u) & 0x3FF);
  return out;
}

struct PageSpec {
  std::int64_t page = anyPage;
  std::uint16_t seed = 0;
  std::int64_t bank = 1;
  std::int64_t bankGroup = 0;
  bool ram = false;
};

std::string positionText(std::int64_t page) {
  return page == anyPage ? "Any" : std::to_string(page);
}

// The module file that pendra builds from a description of the pages and
// their ROM files.
std::string moduleBytes(const std::string& title, Hardware hardware,
                        const std::vector<PageSpec>& pages) {
  ModuleDescription module{.title = title, .hardware = static_cast<int>(hardware)};
  std::vector<Words> images;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageSpec& spec = pages[i];
    module.pages.push_back({.name = title + std::to_string(i + 1),
                            .page = positionText(spec.page),
                            .bank = static_cast<int>(spec.bank),
                            .bankGroup = static_cast<int>(spec.bankGroup),
                            .ram = spec.ram});
    images.push_back(wordsOf(spec.seed));
  }
  return builtModule(descriptionText(module), images);
}

// ---------------------------------------------------------------------------
// Reading the sources back

// The bytes that `org` and `db` lines (PIC syntax) place, by address.
std::map<std::uint32_t, std::uint8_t> picBytes(const std::string& text) {
  std::map<std::uint32_t, std::uint8_t> out;
  std::istringstream lines(text);
  std::string line;
  std::uint32_t address = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("       org 0x", 0) == 0) {
      address = static_cast<std::uint32_t>(std::stoul(line.substr(13), nullptr, 16));
    } else if (line.rfind("       db ", 0) == 0) {
      std::istringstream values(line.substr(10));
      std::string value;
      while (std::getline(values, value, ','))
        out[address++] = static_cast<std::uint8_t>(std::stoul(value, nullptr, 16));
    } else if (!line.empty()) {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  return out;
}

// The words of a page from its Upper block (two bits a word, the first word
// lowest) and its Lower block (the low eight bits).
Words pageWords(const std::function<std::uint8_t(std::size_t)>& upper,
                const std::function<std::uint8_t(std::size_t)>& lower) {
  Words out(4096);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint16_t>(((upper(i / 4) >> (2 * (i % 4))) & 3) << 8 | lower(i));
  return out;
}

struct Board {
  std::uint32_t upperBase;
  std::uint32_t lowerBase;
};
constexpr Board ravivo41{0x0800, 0x2000};
constexpr Board ravivoD{0x1000, 0x4000};

// The words that a page image source of board page p holds; every byte of
// both blocks must be there, and nothing else.
Words readPicPage(const std::string& text, const Board& board, std::uint32_t p) {
  const auto bytes = picBytes(text);
  EXPECT_EQ(bytes.size(), 1024u + 4096u);
  const auto at = [&](std::uint32_t address) -> std::uint8_t {
    const auto found = bytes.find(address);
    if (found == bytes.end()) {
      ADD_FAILURE() << "no byte at " << address;
      return 0;
    }
    return found->second;
  };
  return pageWords([&](std::size_t i) { return at(board.upperBase + 0x400 * p + i); },
                   [&](std::size_t i) { return at(board.lowerBase + 0x1000 * p + i); });
}

// The .byte values of every section of an own-syntax text, by section name,
// up to the EEPROM section.
std::map<std::string, std::vector<std::uint8_t>> ownSections(const std::string& text) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  std::istringstream lines(text);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    if (line.rfind("       .section ", 0) == 0) {
      section = line.substr(16);
      EXPECT_TRUE(section.ends_with(", rodata")) << line;
      section = section.substr(0, section.find(','));
      out[section];
    } else if (line.rfind("       .byte    ", 0) == 0) {
      std::istringstream values(line.substr(16));
      std::string value;
      while (std::getline(values, value, ','))
        out[section].push_back(static_cast<std::uint8_t>(std::stoul(value, nullptr, 16)));
    } else if (!line.empty()) {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  return out;
}

Words readOwnPage(const std::map<std::string, std::vector<std::uint8_t>>& sections,
                  std::uint32_t p) {
  const auto& upper = sections.at("Upper" + std::to_string(p));
  const auto& lower = sections.at("Lower" + std::to_string(p));
  EXPECT_EQ(upper.size(), 1024u);
  EXPECT_EQ(lower.size(), 4096u);
  return pageWords([&](std::size_t i) { return upper.at(i); },
                   [&](std::size_t i) { return lower.at(i); });
}

// The 256 bytes of a signature source: its header line and 32 data lines,
// each a quoted chunk of eight bytes or eight numbers.
std::string signatureBytes(const std::string& text, const std::string& header,
                           const std::string& quoted, const std::string& numbers, int base) {
  EXPECT_EQ(text.substr(0, header.size()), header);
  std::string out;
  std::size_t at = header.size();
  int lines = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    // A quoted chunk holds eight raw bytes, which may be line feeds.
    if (text.compare(at, quoted.size(), quoted) == 0) {
      out += text.substr(at + quoted.size(), 8);
      end = at + quoted.size() + 9;
      EXPECT_EQ(text[end - 1], '"');
    } else {
      EXPECT_EQ(text.compare(at, numbers.size(), numbers), 0) << text.substr(at, end - at);
      std::istringstream values(text.substr(at + numbers.size(), end - at - numbers.size()));
      std::string value;
      while (std::getline(values, value, ','))
        out += static_cast<char>(std::stoul(value, nullptr, base));
    }
    EXPECT_EQ(text[end], '\n');
    at = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 32);
  return out;
}

std::string picSignature(const std::string& text) {
  return signatureBytes(text, "       org 0xf00000\n", "       de \"", "       de ", 16);
}

std::string ownSignature(const std::string& text) {
  return signatureBytes(text, "       .section EEPROM, rodata\n", "       .ascii    \"",
                        "       .byte    ", 10);
}

// The title, a date and time of the run, the summary and the erased bytes.
void expectSignature(const std::string& bytes, const std::string& summary) {
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(bytes.substr(0, 16), "Diriderer Ravivo");
  EXPECT_TRUE(std::regex_match(
      bytes.substr(16, 21),
      std::regex("[0-3][0-9]/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)/[0-9]{4}  "
                 "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << bytes.substr(16, 21);
  EXPECT_EQ(bytes.substr(37, summary.size()), summary);
  EXPECT_EQ(bytes.substr(37 + summary.size()), std::string(256 - 37 - summary.size(), '\xFF'));
}

// "movlw" of each value, then a "movwf" of every page's four banks, the
// highest page and bank first.
std::string mappingOf(const std::vector<std::pair<int, std::vector<char>>>& groups) {
  std::string out;
  for (const auto& [value, pages] : groups) {
    char line[64];
    std::snprintf(line, sizeof line, "       movlw    0x%02x\n", value);
    out += line;
    for (const char page : pages)
      for (int bank = 4; bank >= 1; --bank)
        out += std::string("       movwf    rom") + page + "b" + std::to_string(bank) + "map\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// The runs

// A run that succeeds with the allocation report `report`.
void expectSuccess(const Outcome& outcome, const std::string& report) {
  expectOutcome(outcome, report, "", 0);
}

class Loxwen : public ::testing::Test {
protected:
  void SetUp() override {
    // A plain module of two pages, a HEPAX module of four, a module with a
    // banked page, one with a RAM page, one that shares an image with
    // BANKS and one that shares an image with DEMO.
    dir_.write("in/demo.mod", moduleBytes("DEMO", Hardware::HW_None, {{.seed = 1}, {.seed = 2}}));
    dir_.write("in/HEPAX.MOD", moduleBytes("HEPAX", Hardware::HW_HEPAX,
                                           {{.seed = 3}, {.seed = 4}, {.seed = 5}, {.seed = 6}}));
    dir_.write("in/banked.mod", moduleBytes("BANKS", Hardware::HW_None,
                                            {{.page = 8, .seed = 7, .bank = 1, .bankGroup = 1},
                                             {.page = 8, .seed = 8, .bank = 2, .bankGroup = 1}}));
    dir_.write("in/ram.mod",
               moduleBytes("RAMMOD", Hardware::HW_None, {{.seed = 9, .ram = true}, {.seed = 7}}));
    dir_.write("in/share.mod", moduleBytes("SHARE", Hardware::HW_None, {{.seed = 7}}));
    dir_.write("in/other.mod",
               moduleBytes("OTHER", Hardware::HW_None, {{.seed = 1}, {.seed = 10}}));
    dir_.write("in/bad.mod", "not a module file");
  }

  Outcome loxwen(const std::vector<std::string>& args) const { return dir_.run("loxwen", args); }

  // The regular files of the run's directory (not the inputs below it) and
  // their texts.
  Files outputs() const {
    Files out = dir_.snapshot();
    std::erase_if(out, [](const auto& file) { return file.first.find('/') != std::string::npos; });
    return out;
  }

  const ScratchDirectory dir_{"vornale-loxwen-"};
};

TEST_F(Loxwen, HepaxPagesComeFirstAndFillRavivo41) {
  for (const char* stale : {"romimg6.asm", "romimg9.asm", "romimgB.asm", "romimgb.asm"})
    dir_.write(stale, "stale");
  expectSuccess(loxwen({"in/demo.mod", "in/HEPAX.MOD"}), "8   DEMO\n"
                                                         "9   DEMO\n"
                                                         "a   HEPAX\n"
                                                         "b   HEPAX\n"
                                                         "c   HEPAX\n"
                                                         "d   HEPAX\n"
                                                         "(all Ravivo pages filled up)\n");
  const Files files = outputs();
  // romimgb.asm is no name of a page image source in upper case.
  EXPECT_EQ(namesOf(files),
            (std::vector<std::string>{"mapping.asm", "romimg0.asm", "romimg1.asm", "romimg2.asm",
                                      "romimg3.asm", "romimg4.asm", "romimg5.asm", "romimgb.asm",
                                      "sgnature.asm"}));
  const std::uint16_t seeds[] = {3, 4, 5, 6, 1, 2};
  for (std::uint32_t p = 0; p < 6; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(readPicPage(files.at("romimg" + std::to_string(p) + ".asm"), ravivo41, p),
              wordsOf(seeds[p]));
  }
  // The HEPAX pages are mapped at the pages the report gives them.
  EXPECT_EQ(files.at("mapping.asm"), mappingOf({{0x20, {'a'}},
                                                {0x30, {'b'}},
                                                {0x40, {'c'}},
                                                {0x50, {'d'}},
                                                {0x60, {'8'}},
                                                {0x70, {'9'}}}));
  expectSignature(picSignature(files.at("sgnature.asm")),
                  "HEPAX in [10,11,12,13]  DEMO in [8,9]  ");
}

TEST_F(Loxwen, BankedPagesAndASharedImage) {
  expectSuccess(loxwen({"in/banked.mod", "in/share.mod"}),
                "8:1 BANKS\n"
                "8:2 BANKS\n"
                "9   SHARE\n"
                "using 2 pages out of 6 pages available\n");
  const Files files = outputs();
  EXPECT_EQ(namesOf(files), (std::vector<std::string>{"mapping.asm", "romimg0.asm", "romimg1.asm",
                                                      "romimg2.asm", "romimg3.asm", "romimg4.asm",
                                                      "romimg5.asm", "sgnature.asm"}));
  // SHARE's page 9 and bank 1 of BANKS share board page 0.
  EXPECT_EQ(readPicPage(files.at("romimg0.asm"), ravivo41, 0), wordsOf(7));
  EXPECT_EQ(readPicPage(files.at("romimg1.asm"), ravivo41, 1), wordsOf(8));
  for (const char* empty : {"romimg2.asm", "romimg3.asm", "romimg4.asm", "romimg5.asm"})
    EXPECT_EQ(files.at(empty), "") << empty;
  EXPECT_EQ(files.at("mapping.asm"), "       movlw    0x20\n"
                                     "       movwf    rom9b4map\n"
                                     "       movwf    rom9b3map\n"
                                     "       movwf    rom9b2map\n"
                                     "       movwf    rom9b1map\n"
                                     "       movwf    rom8b4map\n"
                                     "       movwf    rom8b3map\n"
                                     "       movwf    rom8b1map\n"
                                     "       movlw    0x30\n"
                                     "       movwf    rom8b2map\n");
  expectSignature(picSignature(files.at("sgnature.asm")), "SHARE in [9]  BANKS in [8]  ");
}

// Whatever hardware a module declares, its page is mapped at the page the
// report gives it.
TEST_F(Loxwen, APageOfEveryHardwareIsMappedWhereTheReportPutsIt) {
  for (int hardware = 0; hardware <= 10; ++hardware) {
    SCOPED_TRACE(hardware);
    dir_.write("in/hw.mod", moduleBytes("HW", static_cast<Hardware>(hardware), {{.seed = 1}}));
    expectSuccess(loxwen({"in/hw.mod"}), "8   HW\nusing 1 pages out of 6 pages available\n");
    const Files files = outputs();
    EXPECT_EQ(readPicPage(files.at("romimg0.asm"), ravivo41, 0), wordsOf(1));
    EXPECT_EQ(files.at("mapping.asm"), mappingOf({{0x20, {'8'}}}));
  }
}

TEST_F(Loxwen, TheReportShowsTheControlCodesOfATitleEscaped) {
  // The title A ESC [31m RED BEL B, which XML carries only as its bytes.
  ModuleDescription module{.title = "TITLE", .hardware = static_cast<int>(Hardware::HW_None)};
  module.pages.push_back({.name = "P1", .page = "Any"});
  std::string description = descriptionText(module);
  description.replace(description.find("Title=\"TITLE\""), 13,
                      "TitleBytes=\"411B5B33316D20524544072042\"");
  dir_.write("in/esc.mod", builtModule(description, {wordsOf(3)}));
  expectSuccess(loxwen({"in/esc.mod"}),
                "8   A\\ESC[31m RED\\a B\nusing 1 pages out of 6 pages available\n");
  // The signature holds the title's bytes as they are.
  expectSignature(picSignature(outputs().at("sgnature.asm")), "A\x1B[31m RED\x07 B in [8]  ");
}

TEST_F(Loxwen, TwoVariantsOnRavivoDShareABoardPage) {
  for (const char* stale : {"romimga.asm", "other.txt"})
    dir_.write(stale, "stale");
  expectSuccess(loxwen({"--module", "Ravivo-D", "--lowercase-romimg-pages", "in/demo.mod", "SPLIT",
                        "in/other.mod"}),
                "-------------\n"
                "Allocation 1\n"
                "8   DEMO\n"
                "9   DEMO\n"
                "-------------\n"
                "Allocation 2\n"
                "8   OTHER\n"
                "9   OTHER\n"
                "using 3 pages out of 12 pages available\n");
  const Files files = outputs();
  EXPECT_EQ(namesOf(files), (std::vector<std::string>{
                                "mapping1.asm", "mapping2.asm", "other.txt", "romimg0.asm",
                                "romimg1.asm", "romimg2.asm", "romimg3.asm", "romimg4.asm",
                                "romimg5.asm", "romimg6.asm", "romimg7.asm", "romimg8.asm",
                                "romimg9.asm", "romimga.asm", "romimgb.asm", "sgnature.asm"}));
  EXPECT_EQ(readPicPage(files.at("romimg0.asm"), ravivoD, 0), wordsOf(1));
  EXPECT_EQ(readPicPage(files.at("romimg1.asm"), ravivoD, 1), wordsOf(2));
  EXPECT_EQ(readPicPage(files.at("romimg2.asm"), ravivoD, 2), wordsOf(10));
  for (const char* empty : {"romimg3.asm", "romimga.asm", "romimgb.asm"})
    EXPECT_EQ(files.at(empty), "") << empty;
  EXPECT_EQ(files.at("mapping1.asm"), mappingOf({{0x40, {'8'}}, {0x50, {'9'}}}));
  EXPECT_EQ(files.at("mapping2.asm"), mappingOf({{0x40, {'8'}}, {0x60, {'9'}}}));
  expectSignature(picSignature(files.at("sgnature.asm")),
                  " View 1: DEMO in [8,9]   View 2: OTHER in [8,9]  ");
}

TEST_F(Loxwen, OneVariantOnRavivoDMapsBothVariants) {
  struct Case {
    std::vector<std::string> args;
    std::string mapping2;
  };
  const std::string demo = mappingOf({{0x40, {'8'}}, {0x50, {'9'}}});
  const Case cases[] = {
      {{"--module", "ravivo-d", "in/demo.mod"}, demo},
      {{"--module", "ravivo-d", "in/demo.mod", "split"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    const Outcome outcome = loxwen(c.args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const Files files = outputs();
    EXPECT_EQ(files.at("mapping1.asm"), demo);
    EXPECT_EQ(files.at("mapping2.asm"), c.mapping2);
  }
}

TEST_F(Loxwen, ModulesGoOnTheFirstFreePagesFromTheStartPage) {
  // FIXED leaves its first page open and fixes its second at page 12.
  dir_.write("in/fixed.mod",
             moduleBytes("FIXED", Hardware::HW_None, {{.seed = 11}, {.page = 12, .seed = 12}}));
  struct Case {
    std::vector<std::string> args;
    // The report and the mapping of a run that succeeds, or the message of
    // one that fails.
    std::string report;
    std::vector<std::pair<int, std::vector<char>>> mapping;
    std::string message;
  };
  const std::string twoPages = "using 2 pages out of 6 pages available\n";
  const Case cases[] = {
      {{"in/demo.mod"}, "8   DEMO\n9   DEMO\n" + twoPages, {{0x20, {'8'}}, {0x30, {'9'}}}, ""},
      {{"--start-page", "9", "in/demo.mod"},
       "9   DEMO\na   DEMO\n" + twoPages,
       {{0x20, {'9'}}, {0x30, {'a'}}},
       ""},
      {{"--start-page", "0", "in/demo.mod"},
       "0   DEMO\n1   DEMO\n" + twoPages,
       {{0x20, {'0'}}, {0x30, {'1'}}},
       ""},
      {{"--start-page", "e", "in/demo.mod"},
       "e   DEMO\nf   DEMO\n" + twoPages,
       {{0x20, {'e'}}, {0x30, {'f'}}},
       ""},
      {{"--start-page", "F", "in/demo.mod"}, "", {}, "no room to load plugin module: DEMO"},
      // A locked page at the start page moves the module past it.
      {{"--start-page", "9", "--lock-pages", "9", "in/demo.mod"},
       "a   DEMO\nb   DEMO\n" + twoPages,
       {{0x20, {'a'}}, {0x30, {'b'}}},
       ""},
      // The second module goes on the first pages the first one left free;
      // the module placed last takes the board pages first.
      {{"--start-page", "a", "in/demo.mod", "in/other.mod"},
       "a   DEMO\nb   DEMO\nc   OTHER\nd   OTHER\nusing 3 pages out of 6 pages available\n",
       {{0x20, {'c', 'a'}}, {0x30, {'d'}}, {0x40, {'b'}}},
       ""},
      {{"--start-page", "9", "in/fixed.mod"},
       "9   FIXED\nc   FIXED\n" + twoPages,
       {{0x20, {'9'}}, {0x30, {'c'}}},
       ""},
      // The open page makes way for the fixed one.
      {{"--start-page", "c", "in/fixed.mod"},
       "d   FIXED\nc   FIXED\n" + twoPages,
       {{0x20, {'d'}}, {0x30, {'c'}}},
       ""},
      {{"--start-page", "d", "in/fixed.mod"},
       "",
       {},
       "cannot load plugin module: FIXED: its page 12 is fixed below the start page 13"},
      {{"--start-page", "9", "in/banked.mod"},
       "",
       {},
       "cannot load plugin module: BANKS: its page 8 is fixed below the start page 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(commandLine("loxwen", c.args));
    const Outcome outcome = loxwen(c.args);
    if (!c.message.empty()) {
      expectOutcome(outcome, "", fatalError(c.message), 1);
      EXPECT_TRUE(outputs().empty());
      continue;
    }
    expectSuccess(outcome, c.report);
    EXPECT_EQ(dir_.read("mapping.asm"), mappingOf(c.mapping));
    for (const auto& [name, text] : outputs())
      std::filesystem::remove(dir_ / name);
  }
}

TEST_F(Loxwen, WithoutAModuleFileWritesNothing) {
  ASSERT_EQ(loxwen({"in/demo.mod"}).status, 0);
  dir_.write("sig.asm", "earlier signature");
  const Files before = outputs();
  ASSERT_NE(before.at("mapping.asm"), "");
  ASSERT_NE(before.at("romimg0.asm"), "");
  const std::vector<std::string> cases[] = {
      {},
      {"--lock-pages", "8"},
      {"--start-page", "9"},
      {"--signature-file", "sig.asm"},
      {"--vornale-source"},
      {"--module", "Ravivo-D", "--lowercase-romimg-pages"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(commandLine("loxwen", args));
    const Outcome outcome = loxwen(args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "Missing: FILE...");
    EXPECT_NE(outcome.err.find("\nUsage: loxwen "), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outputs(), before);
  }
}

TEST_F(Loxwen, SingleSourceHoldsMappingsPagesAndSignature) {
  dir_.write("romimg0.asm", "earlier");
  expectSuccess(loxwen({"--vornale-source", "--module", "Ravivo-D", "-o", "board.s", "in/demo.mod",
                        "in/HEPAX.MOD", "split", "in/other.mod"}),
                "-------------\n"
                "Allocation 1\n"
                "8   DEMO\n"
                "9   DEMO\n"
                "a   HEPAX\n"
                "b   HEPAX\n"
                "c   HEPAX\n"
                "d   HEPAX\n"
                "-------------\n"
                "Allocation 2\n"
                "8   OTHER\n"
                "9   OTHER\n"
                "using 7 pages out of 12 pages available\n");
  const Files files = outputs();
  EXPECT_EQ(namesOf(files), (std::vector<std::string>{"board.s", "romimg0.asm"}));
  EXPECT_EQ(files.at("romimg0.asm"), "earlier");
  const std::string& text = files.at("board.s");

  // HEPAX takes board pages 0 to 3, mapped at its pages; DEMO 4 and 5,
  // OTHER shares page 4 and adds 6.
  const auto routine = [](const std::string& label,
                          const std::vector<std::pair<int, char>>& groups) {
    std::string out = "       .section Mapping\n       .public " + label + "\n" + label + "\n";
    for (const auto& [value, page] : groups) {
      for (int bank = 4; bank >= 1; --bank)
        out += std::string("       .extern  rom") + page + "b" + std::to_string(bank) + "map\n";
      out += mappingOf({{value, {page}}});
    }
    return out + "       return\n\n";
  };
  const std::string mappings =
      routine("Mapping1",
              {{0x40, 'a'}, {0x50, 'b'}, {0x60, 'c'}, {0x70, 'd'}, {0x80, '8'}, {0x90, '9'}}) +
      routine("Mapping2", {{0x80, '8'}, {0xa0, '9'}});
  ASSERT_EQ(text.substr(0, mappings.size()), mappings);
  const std::size_t eeprom = text.find("       .section EEPROM, rodata\n");
  ASSERT_NE(eeprom, std::string::npos);
  const auto sections = ownSections(text.substr(mappings.size(), eeprom - mappings.size()));
  EXPECT_EQ(sections.size(), 14u);
  const std::uint16_t seeds[] = {3, 4, 5, 6, 1, 2, 10};
  for (std::uint32_t p = 0; p < 7; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(readOwnPage(sections, p), wordsOf(seeds[p]));
  }
  // The page texts come in board page order, Upper before Lower.
  EXPECT_LT(text.find("Upper0,"), text.find("Lower0,"));
  EXPECT_LT(text.find("Lower0,"), text.find("Upper1,"));
  EXPECT_LT(text.find("Lower5,"), text.find("Upper6,"));
  expectSignature(ownSignature(text.substr(eeprom)),
                  " View 1: HEPAX in [10,11,12,13]  DEMO in [8,9]   View 2: OTHER in [8,9]  ");
}

// The pages of bank group 1 at page 8 in the banks given.
std::vector<PageSpec> bankedAt8(const std::vector<std::int64_t>& banks) {
  std::vector<PageSpec> out;
  for (std::size_t i = 0; i < banks.size(); ++i)
    out.push_back(
        {.page = 8, .seed = static_cast<std::uint16_t>(20 + i), .bank = banks[i], .bankGroup = 1});
  return out;
}

TEST_F(Loxwen, BanksOneToFourAreEachMapped) {
  dir_.write("in/four.mod", moduleBytes("FOUR", Hardware::HW_None, bankedAt8({1, 2, 3, 4})));
  expectSuccess(loxwen({"in/four.mod"}), "8:1 FOUR\n8:2 FOUR\n8:3 FOUR\n8:4 FOUR\n"
                                         "using 4 pages out of 6 pages available\n");
  const Files files = outputs();
  for (std::uint32_t p = 0; p < 4; ++p)
    EXPECT_EQ(readPicPage(files.at("romimg" + std::to_string(p) + ".asm"), ravivo41, p),
              wordsOf(static_cast<std::uint16_t>(20 + p)));
  EXPECT_EQ(files.at("mapping.asm"), "       movlw    0x20\n"
                                     "       movwf    rom8b1map\n"
                                     "       movlw    0x30\n"
                                     "       movwf    rom8b2map\n"
                                     "       movlw    0x40\n"
                                     "       movwf    rom8b3map\n"
                                     "       movlw    0x50\n"
                                     "       movwf    rom8b4map\n");
}

TEST_F(Loxwen, FailuresLeaveEveryFileAsItWas) {
  dir_.write("in/bank5.mod", moduleBytes("B", Hardware::HW_None, bankedAt8({1, 2, 3, 4, 5})));
  dir_.write("in/bank255.mod", moduleBytes("HIGH", Hardware::HW_None, bankedAt8({255, 1})));
  // Pages at 8 and 9, then the second page's number (byte 29 of its record,
  // 5188 bytes after the first's at 729) set to 8, as a tool elsewhere
  // might write it.
  std::string shared = moduleBytes("TWO", Hardware::HW_None, {{.page = 8}, {.page = 9}});
  shared[729 + 5188 + 29] = 8;
  dir_.write("in/shared.mod", shared);
  // A page of bank group 1 whose bank (byte 31 of its record) is 2, with no
  // bank 1 beside it.
  std::string lone = moduleBytes("LONE", Hardware::HW_None, {{.page = 8, .bankGroup = 1}});
  lone[729 + 31] = 2;
  dir_.write("in/lone.mod", lone);
  // The module of the README's example with its page made RAM, of every
  // hardware but HEPAX's, and of HEPAX's.
  dir_.write("in/ramdemo.mod", moduleBytes("DEMO", Hardware::HW_None, {{.seed = 1, .ram = true}}));
  dir_.write("in/hepaxram.mod",
             moduleBytes("HRAM", Hardware::HW_HEPAX, {{.seed = 1}, {.seed = 2, .ram = true}}));
  // MOD2 modules, whose words keep 16 bits: the first page's word 0 wider
  // than 10 bits, and a second page's words 291 (0x2cb with bit 10 set) and
  // 300.
  const auto mod2 = [](const std::string& title, const std::vector<Words>& images) {
    ModuleDescription module{.format = "MOD2", .title = title};
    for (std::size_t i = 0; i < images.size(); ++i)
      module.pages.push_back({.name = title + std::to_string(i + 1), .page = "Any"});
    return builtModule(descriptionText(module), images);
  };
  Words wideFirst = wordsOf(3);
  wideFirst[0] = 0xFC00;
  Words wideLater = wordsOf(4);
  wideLater[291] = static_cast<std::uint16_t>(0x400 | wideLater[291]);
  wideLater[300] = 0xFFFF;
  dir_.write("in/wide.mod", mod2("WIDE", {wideFirst}));
  dir_.write("in/later.mod", mod2("LATER", {wordsOf(5), wideLater}));
  ASSERT_EQ(loxwen({"in/demo.mod", "in/HEPAX.MOD"}).status, 0);
  dir_.write("images.s", "earlier single source");
  const Files before = outputs();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--module", "Ravivo-D", "in/demo.mod", "split", "in/other.mod", "split", "in/ram.mod"},
       "too many '--' delimiters given"},
      {{"in/demo.mod", "split", "in/other.mod"},
       "selected ravivo variant does not allow multiple variants, remove '--' or change ravivo "
       "variant"},
      {{"in/demo.mod", "in/page.rom"}, "expecting module files as input: in/page.rom"},
      {{"in/demo.mod", "in/demo.mod2"}, "expecting module files as input: in/demo.mod2"},
      {{"in/demo.mod", "in/HEPAX.MOD", "in/other.mod"},
       "trying to load too many module pages, Ravivo-41 supports up to 6 ROM pages"},
      {{"--vornale-source", "in/demo.mod", "in/HEPAX.MOD", "in/other.mod"},
       "trying to load too many module pages, Ravivo-41 supports up to 6 ROM pages"},
      {{"--signature-file", "in/demo.mod", "in/demo.mod"},
       "output file `in/demo.mod' would overwrite the input file `in/demo.mod'"},
      {{"--vornale-source", "-o", "./in/demo.mod", "in/demo.mod"},
       "output file `./in/demo.mod' would overwrite the input file `in/demo.mod'"},
      {{"--signature-file", "./mapping.asm", "in/demo.mod"},
       "output file `./mapping.asm' would overwrite the output file `mapping.asm'"},
      {{"--signature-file", "romimgB.asm", "in/demo.mod"},
       "output file `romimgB.asm' would overwrite the output file `romimgB.asm'"},
      // The processor switches banks 1 to 4.
      {{"in/demo.mod", "in/bank5.mod"},
       "in/bank5.mod: page 5 (B5) is bank 5; a board maps banks "
       "1 to 4"},
      {{"in/bank255.mod"}, "in/bank255.mod: page 1 (HIGH1) is bank 255; a board maps banks 1 to 4"},
      {{"in/shared.mod"}, "in/shared.mod: pages 1 (TWO1) and 2 (TWO2) are both at page 8"},
      {{"in/lone.mod"},
       "in/lone.mod: page 1 (LONE1): a banked page of bank group 1 without bank 1"},
      // A board shows its page images read-only.
      {{"in/ramdemo.mod"}, "in/ramdemo.mod: page 1 (DEMO1) is RAM; a board holds ROM pages only"},
      {{"in/demo.mod", "in/ram.mod"},
       "in/ram.mod: page 1 (RAMMOD1) is RAM; a board holds ROM pages only"},
      {{"in/hepaxram.mod"}, "in/hepaxram.mod: page 2 (HRAM2) is RAM; a board holds ROM pages only"},
      // A board's words are 10 bits, as the Nut's are.
      {{"in/wide.mod"}, "in/wide.mod: page 1 (WIDE1): word 0 (0xfc00) is wider than 10 bits"},
      {{"in/demo.mod", "in/later.mod"},
       "in/later.mod: page 2 (LATER2): word 291 (0x6cb) is wider than 10 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = loxwen(c.args);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, fatalError(c.message));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outputs(), before);
  }
  // A module file that does not decode, after one that did.
  const Outcome outcome = loxwen({"in/demo.mod", "in/bad.mod"});
  EXPECT_EQ(outcome.err.rfind("fatal error: in/bad.mod: ", 0), 0u) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outputs(), before);
  // A module file that is not there.
  EXPECT_EQ(loxwen({"in/missing.mod"}).status, 1);
  EXPECT_EQ(outputs(), before);
}

} // namespace
} // namespace vornale::e2e
