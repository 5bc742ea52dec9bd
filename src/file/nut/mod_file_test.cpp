/*
 * Checks module files in both directions: bytes are decoded into records and classified into
 * plugins, records are encoded to bytes, and pages are written out as ROM files. HeaderBytes and
 * PageBytes supply raw input for the reader, while makePage and makeModule supply records for
 * classification and writing. Many tests walk a table of cases and compare complete messages or a
 * textual layout of the page groups, so a change of wording or order shows up here. Tests that
 * touch the disk run inside a temporary directory and use relative paths.
 */
#include "file/nut/mod_file.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "common/show.hpp"
#include "file/nut/nut_exception.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace vornale::file::nut {
namespace {

using common::Bytes;
using common::options::OutputFormat;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Values are narrowed to one byte, so callers must stay within 0 to 255; anything above would lose
// its high bits.
Bytes bytesOf(std::initializer_list<unsigned> values) {
  Bytes out;
  for (unsigned v : values)
    out += static_cast<char>(v);
  return out;
}

// ---------------------------------------------------------------------------
// Module files built byte by byte, independently of the writer.

Bytes textField(std::string_view text, std::size_t width) {
  // The text is cut to the width first and then padded with zero bytes. A text as long as the
  // field therefore ends without a zero byte. The cut counts bytes and, unlike encodeField, takes
  // no care of characters of several bytes.
  Bytes out(text.substr(0, width));
  out.resize(width, '\0');
  return out;
}

// The defaults make a valid MOD1 header for a module without pages, so a test sets just the fields
// it is about. The text widths add up to 690 bytes; seven single bytes and 32 custom bytes bring
// the header to 729.
struct HeaderBytes {
  std::string format = "MOD1";
  std::string title = "Test";
  unsigned category = 2;
  unsigned hardware = 0;
  unsigned memModules = 0;
  unsigned xmemModules = 0;
  unsigned original = 0;
  unsigned appAutoUpdate = 0;
  unsigned numPages = 0;
  Bytes custom = Bytes(32, '\0');

  Bytes bytes() const {
    Bytes out = textField(format, 5) + textField(title, 50) + textField("1A", 10) +
                textField("00041-60023", 20) + textField("Author", 50) + textField("(c)", 100) +
                textField("GPL", 200) + textField("notes", 255);
    // These seven bytes must stand in the order in which readHeader takes them, since nothing in
    // the file labels them.
    out +=
        bytesOf({category, hardware, memModules, xmemModules, original, appAutoUpdate, numPages});
    return out + custom;
  }
};

// A page whose words are i * step + offset, masked to `mask`.
PageImage patternImage(unsigned offset, unsigned mask = 0x3FF) {
  // The highest product is 4095 * 7 = 28665, so with mask 0xFFFF and a small offset nothing wraps.
  // With the default mask word 147 is 1029 & 0x3FF = 5. Different small offsets give different
  // images, which lets a test tell whose image it sees.
  PageImage image(pageWords);
  for (std::size_t i = 0; i < pageWords; ++i)
    image[i] = static_cast<std::uint16_t>((i * 7 + offset) & mask);
  return image;
}

// The defaults make an unbanked page at page number 8 that the reader accepts. In the file a page
// is 36 bytes of names and numbers, the image, and 32 custom bytes: 5188 bytes for MOD1 and 8260
// for MOD2.
struct PageBytes {
  std::string name = "P";
  std::string identity = "ID";
  unsigned page = 8;
  unsigned pageGroup = 0;
  unsigned bank = 1;
  unsigned bankGroup = 0;
  unsigned ram = 0;
  unsigned writeProtect = 0;
  unsigned fat = 0;
  PageImage image = patternImage(0);
  Bytes custom = Bytes(32, '\0');

  // The image packed by hand: MOD1 as 40-bit little-endian groups, MOD2
  // high byte first.
  Bytes bytes(bool mod2) const {
    Bytes out = textField(name, 20) + textField(identity, 9) +
                bytesOf({page, pageGroup, bank, bankGroup, ram, writeProtect, fat});
    // A round handles one word for MOD2 and four for MOD1, so a MOD1 image needs a word count
    // divisible by four, as the 4096 of patternImage is.
    for (std::size_t i = 0; i < image.size(); i += mod2 ? 1 : 4) {
      if (mod2) {
        out += bytesOf({static_cast<unsigned>(image[i] >> 8), image[i] & 0xFFu});
        continue;
      }
      // The first word takes the lowest ten bits, the next word the ten above, and the group is
      // written lowest byte first. The words 0x012, 0x18D, 0x385, 0x269 form 0x9A78563412 and so
      // the bytes 12 34 56 78 9A. A word wider than ten bits would run into its neighbour.
      std::uint64_t g = 0;
      for (int k = 0; k < 4; ++k)
        g |= std::uint64_t{image[i + k]} << (10 * k);
      for (int k = 0; k < 5; ++k)
        out += static_cast<char>((g >> (8 * k)) & 0xFF);
    }
    return out + custom;
  }
};

// The page count in the header is not set from the pages. A test has to set numPages itself, which
// also lets it build files whose count and content disagree.
Bytes moduleBytes(HeaderBytes header, const std::vector<PageBytes>& pages) {
  // Pages are packed as MOD2 for that exact name alone; with any other format name they are packed
  // as MOD1.
  const bool mod2 = header.format == "MOD2";
  Bytes out = header.bytes();
  for (const PageBytes& p : pages)
    out += p.bytes(mod2);
  return out;
}

Page makePage(std::string name, std::int64_t page, std::int64_t pageGroup, std::int64_t bank,
              std::int64_t bankGroup) {
  // After the bank group come the flags ram, writeProtect and fat, then the image and the page
  // index. The index stays 0 here; tests that depend on page numbers pass the list through
  // indexed().
  return Page{std::move(name), "",    page,  pageGroup,       bank, bankGroup,
              false,           false, false, patternImage(1), 0,    emptyCustom()};
}

ModFile makeModule(std::vector<Page> pages, Category category = Category::CT_APP_PAC) {
  ModFile m;
  m.fileformat = "MOD1";
  m.title = "Module";
  m.customHeader = emptyCustom();
  m.category = category;
  // The count is taken before the move, since afterwards the parameter no longer holds the pages.
  m.numPages = pages.size();
  m.pages = std::move(pages);
  return m;
}

// ---------------------------------------------------------------------------
// Records and enumerations

TEST(ModFileRecords, CategoryAndHardwareConversionsNameTheRange) {
  // 7 and 10 are the last tags of the two enumerations, so the refusals below for 8 and 11 lie
  // exactly one step past the end.
  EXPECT_EQ(common::toEnum<Category>(7), Category::CT_EXPERIMENTAL);
  EXPECT_EQ(common::toEnum<Hardware>(10), Hardware::HW_RAVIVO);
  // Returns the text of the exception, or "no error" when nothing is thrown, so a conversion that
  // wrongly succeeds fails the comparison with a readable value.
  const auto message = [](auto convert) {
    try {
      convert();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([] { common::toEnum<Category>(8); }),
            "toEnum{Category}: tag (8) is outside of enumeration's range (0,7)");
  EXPECT_EQ(message([] { common::toEnum<Category>(-1); }),
            "toEnum{Category}: tag (-1) is outside of enumeration's range (0,7)");
  EXPECT_EQ(message([] { common::toEnum<Hardware>(11); }),
            "toEnum{Hardware}: tag (11) is outside of enumeration's range (0,10)");
  EXPECT_EQ(message([] { common::succ(Hardware::HW_RAVIVO); }),
            "succ{Hardware}: tried to take `succ' of last tag in enumeration");
  EXPECT_EQ(message([] { common::pred(Category::CT_UNDEF); }),
            "pred{Category}: tried to take `pred' of first tag in enumeration");
  EXPECT_THAT(common::enumFrom(Category::CT_STD_PERPH),
              ElementsAre(Category::CT_STD_PERPH, Category::CT_CUSTOM_PERPH, Category::CT_BETA,
                          Category::CT_EXPERIMENTAL));
  // The first two values set the step, here downwards. One more such step would fall below the
  // first tag, so the list ends after two elements.
  EXPECT_THAT(common::enumFromThen(Category::CT_BETA, Category::CT_OS),
              ElementsAre(Category::CT_BETA, Category::CT_OS));
}

TEST(ModFileRecords, PluginTextsAccessorsAndPageNames) {
  ModFile m = makeModule({makePage("A", 8, 0, 1, 0), makePage("B", 9, 0, 1, 0)});
  // The empty title separates the two texts: a mainframe shows a fixed word, while a port module
  // shows its title, even an empty one.
  m.title = "";
  const Plugin mainframe = Mainframe{{}, m};
  const Plugin port = PortModule{{}, m};
  const Plugin xmem = XMemoryModule{m};
  EXPECT_EQ(common::show(mainframe), "Mainframe");
  EXPECT_EQ(common::show(port), "");
  m.title = "X-Memory";
  EXPECT_EQ(common::show(std::vector<Plugin>{mainframe, Plugin(XMemoryModule{m})}),
            "[Mainframe,X-Memory]");
  // Comparing addresses proves that modfile gives access to the module inside the variant and not
  // to a copy.
  EXPECT_EQ(&modfile(xmem), &std::get<XMemoryModule>(xmem).module);
  EXPECT_FALSE(removablePlugin(mainframe));
  EXPECT_TRUE(removablePlugin(port));
  EXPECT_TRUE(removablePlugin(xmem));
  // The module holds two pages, yet as extended memory it reports no page groups.
  EXPECT_TRUE(pluginPageGroups(xmem).empty());
  EXPECT_THAT(pageNames(m), ElementsAre("A", "B"));
  EXPECT_TRUE(pageNames(makeModule({})).empty());
  EXPECT_EQ(emptyCustom(), Bytes(32, '\0'));
  EXPECT_EQ(std::string(NutException(MemoryModuleNotAccepted{}).what()),
            "Ordinary memory modules are not needed");
  EXPECT_EQ(common::show(NutException(ModuleChecksumError{"page 8"})),
            "Module page checksum error: page 8");
}

// ---------------------------------------------------------------------------
// Page images and text fields

TEST(PageImages, Mod1PackingAndUnpackingFollowTheFortyBitLayout) {
  // One row serves both directions: words must encode to packed, and packed must decode to words.
  struct Case {
    PageImage words;
    Bytes packed;
  };
  // Single words filled with ones show where a word lies in the 40-bit group. The fourth starts at
  // bit 30, so 0x3FF there sets the top two bits of the fourth byte, 0xC0, and the whole fifth
  // byte. A lone 1 in the second word is bit 10, hence 0x04 in the second byte. The last row shows
  // that an empty image is accepted.
  const std::vector<Case> cases = {
      {{0x3FF, 0, 0, 0}, bytesOf({0xFF, 0x03, 0x00, 0x00, 0x00})},
      {{0, 0, 0, 0x3FF}, bytesOf({0x00, 0x00, 0x00, 0xC0, 0xFF})},
      {{0x123, 0x045, 0x2A6, 0x3C1}, bytesOf({0x23, 0x15, 0x61, 0x6A, 0xF0})},
      {{0x001, 0x2AB, 0x3FF, 0x155}, bytesOf({0x01, 0xAC, 0xFA, 0x7F, 0x55})},
      {{1, 0, 0, 0}, bytesOf({0x01, 0, 0, 0, 0})},
      {{0, 1, 0, 0}, bytesOf({0x00, 0x04, 0, 0, 0})},
      {{0x3FF, 0x3FF, 0x3FF, 0x3FF}, bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {{0x012, 0x18D, 0x385, 0x269}, bytesOf({0x12, 0x34, 0x56, 0x78, 0x9A})},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeMOD1(c.words), c.packed);
    EXPECT_EQ(decodeImage(c.packed), c.words);
  }
  // Bits above the tenth are dropped without complaint: 0x7FF becomes 0x3FF and 0x400 becomes 0.
  // Refusing such words is left to encodeModuleBytes.
  EXPECT_EQ(encodeMOD1({0x7FF, 0x400, 0, 0}), encodeMOD1({0x3FF, 0, 0, 0}));
  EXPECT_EQ(encodeMOD1(patternImage(3)).size(), mod1ImageSize);
  // Partial groups are thrown out, not padded: three words do not fill a group of four, and four
  // bytes do not fill a group of five.
  EXPECT_THROW(encodeMOD1({1, 2, 3}), common::MyException);
  EXPECT_THROW(decodeImage(Bytes(4, '\0')), common::MyException);
}

TEST(PageImages, Mod2WordsKeepAllSixteenBitsHighByteFirst) {
  // 0xABCD needs more than ten bits, so it would show any masking carried over from the MOD1
  // packing.
  EXPECT_EQ(encodeMOD2({0xABCD}), bytesOf({0xAB, 0xCD}));
  EXPECT_EQ(encodeMOD2({0x3C1, 0x1234}), bytesOf({0x03, 0xC1, 0x12, 0x34}));
  EXPECT_EQ(decodeMOD2(bytesOf({0x12, 0x34, 0xFF, 0xFF})), (PageImage{0x1234, 0xFFFF}));
}

TEST(PageImages, MkImageBanksByBankNumberAndLaterPagesReplaceEarlierOnes) {
  // A single page gives a SingleImage even though its bank number is 2. The first half of the
  // result is the page position.
  const auto one = mkImage({makePage("A", 8, 0, 2, 1)}, Hardware::HW_TIMER);
  EXPECT_EQ(one.first, 8);
  ASSERT_TRUE(std::holds_alternative<SingleImage>(one.second));
  EXPECT_EQ(std::get<SingleImage>(one.second).entry.metaData.pageHardware, Hardware::HW_TIMER);

  // The pages lie at 8 and 9, and the position reported is that of the first one. Their bank
  // numbers differ, so both are kept.
  const auto two = mkImage({makePage("A", 8, 0, 1, 1), makePage("B", 9, 0, 2, 1)}, {});
  EXPECT_EQ(two.first, 8);
  EXPECT_EQ(imagePageCount(two.second), 2u);

  // Both pages claim bank 1, so one entry remains. Index 2 marks the later page, as makePage gives
  // the earlier one index 0.
  Page later = makePage("B", 8, 0, 1, 1);
  later.pageIndex = 2;
  const auto same = mkImage({makePage("A", 8, 0, 1, 1), later}, {});
  EXPECT_EQ(imagePageCount(same.second), 1u);
  EXPECT_EQ(std::get<BankedImage>(same.second).banks.at(1).pageIndex, 2);
  // Without a page there is no position to report, and the call throws.
  EXPECT_THROW(mkImage({}, {}), common::MyException);
}

// `n` times U+FFFD in UTF-8.
std::string replacements(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += "\xEF\xBF\xBD";
  return out;
}

// The decoded text keeps the raw bytes of the field, while the shown form may differ: bytes that
// are no UTF-8 and control codes are replaced for display only.
struct FieldCase {
  Bytes field;
  std::string text;
  // The text as messages show it.
  std::string shown;
};

TEST(TextFields, DecodingStopsAtTheFirstZeroByteAndKeepsEveryByteBeforeIt) {
  // Five bytes and 45 more make exactly 50, the width of a title.
  const std::string latin50 = "Caf\xE9 " + std::string(45, '\xE9');
  // Fields that contain zero bytes are built with an explicit length, since a plain literal would
  // end at its first zero. In the last row C2 85 is one character, U+0085, shown by its decimal
  // number 133, while the lone E9 after it is no UTF-8 and becomes U+FFFD.
  const std::vector<FieldCase> cases = {
      {Bytes("ABC\0DEF", 7), "ABC", "ABC"},
      {"MOD1X", "MOD1X", "MOD1X"},
      {Bytes(10, '\0'), "", ""},
      {Bytes("\xA9\0\0", 3), "\xA9", replacements(1)},
      {Bytes("Caf\xE9\0\0", 6), "Caf\xE9", "Caf" + replacements(1)},
      {"a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC"},
      // A full field has no zero byte: all 50 bytes are the text.
      {latin50, latin50, "Caf" + replacements(1) + " " + replacements(45)},
      {Bytes("\xE9t\xE9\0\xE9", 5), "\xE9t\xE9", replacements(1) + "t" + replacements(1)},
      // Control codes would act on the terminal: the text is shown as the
      // body of its literal.
      {"A\x1B[31m RED\x07 B", "A\x1B[31m RED\x07 B", "A\\ESC[31m RED\\a B"},
      {"tab\there \"q\"", "tab\there \"q\"", "tab\\there \\\"q\\\""},
      {"\x7F\xC2\x85\xE9", "\x7F\xC2\x85\xE9", "\\DEL\\133" + replacements(1)},
  };
  for (const FieldCase& c : cases) {
    // The field is streamed so that a failure tells which row it belongs to.
    EXPECT_EQ(decodeField(c.field), c.text) << c.field;
    EXPECT_EQ(shownText(decodeField(c.field)), c.shown) << c.field;
  }
  // What is decoded is encoded back to the same bytes.
  EXPECT_EQ(encodeField(decodeField(latin50), titleWidth), latin50);
  // Decoding drops the two zero bytes, and encoding to width 6 puts them back.
  EXPECT_EQ(encodeField(decodeField(Bytes("Caf\xE9\0\0", 6)), 6), Bytes("Caf\xE9\0\0", 6));
}

TEST(TextFields, EncodingPadsCutsAndNeverSplitsACharacter) {
  EXPECT_EQ(encodeField("ABC", 5), Bytes("ABC\0\0", 5));
  EXPECT_EQ(encodeField("", 3), Bytes(3, '\0'));
  // A text that fills its field exactly is kept whole, with no byte reserved for a closing zero.
  // The decoder matches this by also stopping at the end of the field.
  EXPECT_EQ(encodeField(std::string(50, 'x'), 50), std::string(50, 'x'));
  EXPECT_EQ(encodeField(std::string(60, 'y'), 50), std::string(50, 'y'));
  // "aé€": a, C3 A9, E2 82 AC.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC";
  // Two bytes would hold the a and half of the é. The cut moves back to the start of the
  // character, and the freed byte becomes zero.
  EXPECT_EQ(encodeField(text, 2), Bytes("a\0", 2));
  EXPECT_EQ(encodeField(text, 3), Bytes("a\xC3\xA9", 3));
  // After a and é two bytes are left, but the euro sign needs three, so it is dropped whole.
  EXPECT_EQ(encodeField(text, 5), Bytes("a\xC3\xA9\0\0", 5));
  EXPECT_EQ(encodeField(text, 6), text);
}

// ---------------------------------------------------------------------------
// Reading

TEST(ModuleFileReader, FailuresCarryThePathAndComeInReadingOrder) {
  HeaderBytes mo;
  // The length 5 keeps the embedded zero byte. Decoding stops there, so the message names the
  // format as MO.
  mo.format = std::string("MO\0D1", 5);
  HeaderBytes lower;
  lower.format = "mod1";
  HeaderBytes fiveLetters;
  // A name that fills all five bytes has no closing zero and must not pass as MOD1 because it
  // begins that way.
  fiveLetters.format = "MOD1X";
  HeaderBytes onePage;
  onePage.numPages = 1;
  HeaderBytes badCategory;
  badCategory.category = 8;
  HeaderBytes badHardware;
  badHardware.hardware = 11;
  HeaderBytes badFlag;
  badFlag.original = 2;
  PageBytes badRam;
  badRam.ram = 2;
  HeaderBytes twoPages;
  twoPages.numPages = 2;
  PageBytes lostBank;
  // Two pages with this same bank, bank group and page number collapse into one bank, which
  // classification refuses as a loss of pages.
  lostBank.bank = 2;
  lostBank.bankGroup = 1;

  struct Case {
    Bytes bytes;
    std::string failure;
  };
  // A default header counts no pages, so these 729 bytes are a complete file. One byte more is
  // refused as extra.
  const Bytes headerOnly = HeaderBytes{}.bytes();
  // The cut at 728 bytes has a bad format too, yet reports the missing byte, because the format is
  // judged after the whole header. Likewise 729 + 5187 bytes lack just the last byte of the page.
  // The last two failures come from classification and carry no path; the P in parentheses there
  // is the name of the page.
  const std::vector<Case> cases = {
      {"", "P: not enough bytes"},
      {headerOnly.substr(0, 700), "P: not enough bytes"},
      {lower.bytes().substr(0, 728), "P: not enough bytes"},
      {mo.bytes(), "P: unknown module file format: MO"},
      {lower.bytes(), "P: unknown module file format: mod1"},
      {fiveLetters.bytes(), "P: unknown module file format: MOD1X"},
      {headerOnly + "x", "P: 1 unexpected extra bytes in file"},
      {moduleBytes(onePage, {PageBytes{}}).substr(0, 729 + 5187), "P: not enough bytes"},
      {moduleBytes(onePage, {PageBytes{}}) + "xy", "P: 2 unexpected extra bytes in file"},
      {badCategory.bytes(), "P: category code 8 is outside the range 0 to 7"},
      {badHardware.bytes(), "P: hardware code 11 is outside the range 0 to 10"},
      {badFlag.bytes(), "P: original flag 2 is neither 0 nor 1"},
      {moduleBytes(onePage, {badRam}), "P: page 1: ram flag 2 is neither 0 nor 1"},
      {moduleBytes(twoPages, {lostBank, lostBank}), "bad configured module, causing page loss"},
      {moduleBytes(twoPages, {PageBytes{}, PageBytes{}}),
       "pages 1 (P) and 2 (P) are both at page 8"},
  };
  for (const Case& c : cases) {
    const auto result = decodeModuleFile("P", c.bytes);
    ASSERT_FALSE(result.has_value()) << c.failure;
    EXPECT_EQ(result.error(), c.failure);
  }
}

TEST(ModuleFileReader, ReadsEveryHeaderAndPageField) {
  HeaderBytes h;
  h.format = "MOD2";
  h.title = "Timer Module";
  h.category = 7;
  h.hardware = 10;
  h.memModules = 3;
  h.xmemModules = 2;
  h.original = 1;
  h.numPages = 2;
  // The custom bytes differ from one another, so a shifted or reordered field cannot compare
  // equal.
  for (int i = 0; i < 32; ++i)
    h.custom[i] = static_cast<char>(i + 1);
  PageBytes first;
  first.name = "TIMER1";
  first.identity = "TM-1";
  first.page = 0x1F;
  first.fat = 1;
  // With the full mask the words exceed ten bits, so unpacking them as MOD1 could not give them
  // back.
  first.image = patternImage(5, 0xFFFF);
  // The pattern ends at 28670, which is below 0x8000. This word is set by hand so that the top bit
  // of a MOD2 word is covered as well.
  first.image[0] = 0xFFFF;
  PageBytes second;
  second.name = "RAM";
  second.page = 9;
  second.pageGroup = 4;
  // Bank 0 of bank group 5: a page of a bank group that switches no banks.
  second.bank = 0;
  second.bankGroup = 5;
  second.ram = 1;
  second.writeProtect = 1;
  second.custom = Bytes(32, '\x7F');

  // decodeModuleFile opens no file: the path is recorded in modfilepath and used in messages, so
  // it need not exist.
  const auto result = decodeModuleFile("dir/timer.mod2", moduleBytes(h, {first, second}));
  ASSERT_TRUE(result.has_value()) << result.error();
  const ModFile& m = modfile(*result);
  EXPECT_EQ(m.modfilepath, "dir/timer.mod2");
  EXPECT_EQ(m.fileformat, "MOD2");
  EXPECT_EQ(m.title, "Timer Module");
  EXPECT_EQ(m.version, "1A");
  EXPECT_EQ(m.partNumber, "00041-60023");
  EXPECT_EQ(m.author, "Author");
  EXPECT_EQ(m.copyright, "(c)");
  EXPECT_EQ(m.license, "GPL");
  EXPECT_EQ(m.comments, "notes");
  EXPECT_EQ(m.customHeader, h.custom);
  EXPECT_EQ(m.category, Category::CT_EXPERIMENTAL);
  EXPECT_EQ(m.hardware, Hardware::HW_RAVIVO);
  EXPECT_EQ(m.memModules, 3u);
  EXPECT_EQ(m.xmemModules, 2u);
  EXPECT_TRUE(m.original);
  EXPECT_FALSE(m.appAutoUpdate);
  EXPECT_EQ(m.numPages, 2u);
  ASSERT_EQ(m.pages.size(), 2u);
  const Page expectFirst{"TIMER1", "TM-1", 0x1F, 0,           1, 0,
                         false,    false,  true, first.image, 1, Bytes(32, '\0')};
  // The identity was not set for the second page, so the default ID is expected. The number after
  // the image is the page index, which counts from 1.
  const Page expectSecond{"RAM", "ID",         9, 4, 0, 5, true, true, false, second.image,
                          2,     second.custom};
  EXPECT_EQ(m.pages[0], expectFirst);
  EXPECT_EQ(m.pages[1], expectSecond);
  EXPECT_EQ(m.pages[0].pageImage[0], 0xFFFF);
}

TEST(ModuleFileReader, ClassifiesByCategoryPagesAndExtendedMemory) {
  HeaderBytes os;
  os.category = 1;
  HeaderBytes pac;
  pac.category = 2;
  HeaderBytes xmem;
  xmem.category = 4;
  xmem.xmemModules = 1;
  xmem.format = "MOD2";
  // Copied from xmem, this keeps category 4, the extended memory and the MOD2 format, and adds a
  // page. The page alone turns the result from an XMemoryModule into a PortModule.
  HeaderBytes peripheralWithPage = xmem;
  peripheralWithPage.numPages = 1;

  const auto mainframe = decodeModuleFile("P", os.bytes());
  ASSERT_TRUE(mainframe.has_value());
  EXPECT_TRUE(std::holds_alternative<Mainframe>(*mainframe));
  EXPECT_TRUE(pluginPageGroups(*mainframe).empty());

  // Category 2 gives a port module even when the file has no pages at all.
  const auto port = decodeModuleFile("P", pac.bytes());
  ASSERT_TRUE(port.has_value());
  EXPECT_TRUE(std::holds_alternative<PortModule>(*port));

  const auto memory = decodeModuleFile("P", xmem.bytes());
  ASSERT_TRUE(memory.has_value());
  EXPECT_TRUE(std::holds_alternative<XMemoryModule>(*memory));
  EXPECT_TRUE(pluginPageGroups(*memory).empty());
  EXPECT_EQ(common::show(*memory), "Test");

  const auto withPage = decodeModuleFile("P", moduleBytes(peripheralWithPage, {PageBytes{}}));
  ASSERT_TRUE(withPage.has_value());
  EXPECT_TRUE(std::holds_alternative<PortModule>(*withPage));
  EXPECT_EQ(pluginPageGroups(*withPage).size(), 1u);

  // Category 4 with neither pages nor extended memory leaves nothing to plug in but ordinary
  // memory.
  HeaderBytes ordinary;
  ordinary.category = 4;
  // This refusal is thrown and not returned, and decodeModuleFile lets it through. ADD_FAILURE is
  // reached only if nothing was thrown, which would otherwise pass unnoticed.
  try {
    (void)decodeModuleFile("P", ordinary.bytes());
    ADD_FAILURE() << "an ordinary memory module was accepted";
  } catch (const NutException& e) {
    EXPECT_TRUE(std::holds_alternative<MemoryModuleNotAccepted>(e.alternative()));
    EXPECT_STREQ(e.what(), "Ordinary memory modules are not needed");
  }
}

TEST(ModuleFileReader, ReadsAllOfTheLargestPageCount) {
  HeaderBytes h;
  // The page count is one byte, so 255 is the most a file can announce.
  h.numPages = 255;
  // "Any" pages: a page number holds one page only.
  PageBytes anyPage;
  anyPage.page = 0x1F;
  const Bytes file = moduleBytes(h, std::vector<PageBytes>(255, anyPage));
  // 729 + 255 * 5188 makes 1323669 bytes. Checking this first tells a fault in the builder from
  // one in the reader.
  ASSERT_EQ(file.size(), 729u + 255u * 5188u);
  const auto plugin = decodeModuleFile("P", file);
  ASSERT_TRUE(plugin.has_value());
  ASSERT_EQ(modfile(*plugin).pages.size(), 255u);
  EXPECT_EQ(modfile(*plugin).pages.back().pageIndex, 255);
  // The pages have page group 0, which joins nothing, so each forms a group of its own.
  EXPECT_EQ(pluginPageGroups(*plugin).size(), 255u);
}

// ---------------------------------------------------------------------------
// Classification

// The page positions and bank numbers of page groups, in order.
std::vector<std::vector<std::string>> layout(const PageGroups& groups) {
  // Turns page groups into short texts that are easy to compare. "8 b1#1 b2#2" is a banked page at
  // position 8 whose bank 1 is page 1 and bank 2 is page 2; "9 #3" is a single page, page 3, at
  // position 9.
  std::vector<std::vector<std::string>> out;
  for (const PageGroup& g : groups) {
    std::vector<std::string> entries;
    for (const auto& [position, image] : g) {
      std::string text = std::to_string(position);
      if (const auto* banked = std::get_if<BankedImage>(&image))
        for (const auto& [bank, entry] : banked->banks)
          text += " b" + std::to_string(bank) + "#" + std::to_string(entry.pageIndex);
      else
        text += " #" + std::to_string(std::get<SingleImage>(image).entry.pageIndex);
      entries.push_back(text);
    }
    out.push_back(entries);
  }
  return out;
}

// Numbers the pages from 1 in list order, as readModule does. Messages of classification and the
// layout texts refer to these numbers.
std::vector<Page> indexed(std::vector<Page> pages) {
  for (std::size_t i = 0; i < pages.size(); ++i)
    pages[i].pageIndex = static_cast<std::int64_t>(i + 1);
  return pages;
}

using Layout = std::vector<std::vector<std::string>>;

// The pages that classification makes banks of one banked page give their
// banks by name; every other page none.
TEST(Classification, NamesTheBankOfEachPageOfABankedPage) {
  struct Case {
    std::string name;
    std::vector<Page> pages;
    std::map<std::string, std::int64_t> banks;
  };
  // Two pages at one position are banks only if their bank group has a bank above 1 there. Sharing
  // the bank group is not enough: in the fourth row C has no bank beside it at 9, and in the last
  // row it belongs to another page group, so neither is listed.
  const std::vector<Case> cases = {
      {"two banks at one position",
       {makePage("A", 8, 0, 1, 1), makePage("B", 8, 0, 2, 1)},
       {{"A", 1}, {"B", 2}}},
      {"ungrouped pages", {makePage("A", 8, 0, 1, 0), makePage("B", 9, 0, 1, 0)}, {}},
      {"a bank group without a bank above 1",
       {makePage("A", 8, 0, 1, 1), makePage("B", 8, 0, 1, 1)},
       {}},
      {"a bankless position of a switching bank group",
       {makePage("A", 8, 0, 1, 1), makePage("B", 8, 0, 2, 1), makePage("C", 9, 0, 1, 1)},
       {{"A", 1}, {"B", 2}}},
      {"banks of one page group",
       {makePage("A", 8, 5, 1, 1), makePage("B", 8, 5, 4, 1), makePage("C", 8, 6, 1, 1)},
       {{"A", 1}, {"B", 4}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bankedPageBanks(makeModule(c.pages)), c.banks) << c.name;
}

TEST(Classification, FormsPageGroupsAndBankedImages) {
  struct Case {
    std::string name;
    std::vector<Page> pages;
    Layout expected;
  };
  // Page group 0 means no group, while equal numbers above 0 gather pages even across others in
  // between. In the last row A and C share bank group 1 and become one banked page; B sits at the
  // same position with bank group 2 and stays apart.
  const std::vector<Case> cases = {
      {"ungrouped pages are groups of their own",
       {makePage("A", 8, 0, 1, 0), makePage("B", 9, 0, 1, 0), makePage("C", 10, 0, 1, 0)},
       {{"8 #1"}, {"9 #2"}, {"10 #3"}}},
      {"a page group gathers its pages in list order",
       {makePage("A", 8, 2, 1, 0), makePage("B", 9, 0, 1, 0), makePage("C", 10, 2, 1, 0)},
       {{"8 #1", "10 #3"}, {"9 #2"}}},
      {"two banks at one position",
       {makePage("A", 8, 0, 1, 1), makePage("B", 8, 0, 2, 1)},
       {{"8 b1#1 b2#2"}}},
      {"a bank group without a bank above 1 holds single pages",
       {makePage("A", 8, 0, 1, 1), makePage("B", 9, 0, 1, 1)},
       {{"8 #1"}, {"9 #2"}}},
      {"banked and bankless positions of one bank group",
       {makePage("A", 8, 0, 1, 1), makePage("B", 8, 0, 2, 1), makePage("C", 9, 0, 1, 1)},
       {{"8 b1#1 b2#2"}, {"9 #3"}}},
      {"the same in one page group",
       {makePage("A", 8, 5, 1, 1), makePage("B", 8, 5, 2, 1), makePage("C", 9, 5, 1, 1)},
       {{"8 b1#1 b2#2", "9 #3"}}},
      {"a lone bank 3 is a single page", {makePage("A", 8, 0, 3, 3)}, {{"8 #1"}}},
      {"clusters split by bank group",
       {makePage("A", 8, 0, 1, 1), makePage("B", 8, 0, 2, 2), makePage("C", 8, 0, 2, 1)},
       {{"8 b1#1 b2#3"}, {"8 #2"}}},
  };
  // groupPages is called directly because it only forms the groups. Rows such as the lone bank 3
  // would be refused by classifyModule.
  for (const Case& c : cases)
    EXPECT_EQ(layout(groupPages(indexed(c.pages), Hardware::HW_None)), c.expected) << c.name;
}

TEST(Classification, TwoPagesAtOnePageNumberAreRefusedNamingBothAndThePage) {
  struct Case {
    std::string name;
    std::vector<Page> pages;
    std::string failure;
  };
  const std::string bothAt9 = "pages 1 (A) and 2 (B) are both at page 9";
  // Banks 0 and 1 do not switch, so they compete for the page like two unbanked pages. Different
  // page groups or bank groups make no room either. Where a banked page is involved, its first
  // page in the list is the one named, hence 1 and 3 in the row with two banked pages.
  const std::vector<Case> cases = {
      {"bank 1 twice", {makePage("A", 9, 0, 1, 1), makePage("B", 9, 0, 1, 1)}, bothAt9},
      {"banks 0 and 1", {makePage("A", 9, 0, 0, 1), makePage("B", 9, 0, 1, 1)}, bothAt9},
      {"bank 0 twice", {makePage("A", 9, 0, 0, 0), makePage("B", 9, 0, 0, 0)}, bothAt9},
      {"two unbanked pages", {makePage("A", 9, 0, 1, 0), makePage("B", 9, 0, 1, 0)}, bothAt9},
      {"two page groups", {makePage("A", 9, 1, 1, 0), makePage("B", 9, 2, 1, 0)}, bothAt9},
      {"a page beside a banked page",
       {makePage("X", 8, 0, 1, 0), makePage("A", 9, 0, 1, 0), makePage("B", 9, 0, 1, 1),
        makePage("C", 9, 0, 2, 1)},
       "pages 2 (A) and 3 (B) are both at page 9"},
      {"two banked pages of two bank groups",
       {makePage("A", 9, 0, 1, 1), makePage("B", 9, 0, 2, 1), makePage("C", 9, 0, 1, 2),
        makePage("D", 9, 0, 2, 2)},
       "pages 1 (A) and 3 (C) are both at page 9"},
      // Bank 2 alone in its page group is a banked page without bank 1.
      {"the banks of one bank group in two page groups",
       {makePage("A", 9, 1, 1, 1), makePage("B", 9, 2, 2, 1)},
       "page 2 (B): a banked page of bank group 1 without bank 1"},
      {"a page without a name",
       {makePage("", 9, 0, 1, 0), makePage("B", 9, 0, 1, 0)},
       "pages 1 and 2 (B) are both at page 9"},
  };
  for (const Case& c : cases) {
    // The pages must be numbered before classification, as the messages name them by page index.
    const auto refused = classifyModule(makeModule(indexed(c.pages)));
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error(), c.failure) << c.name;
  }
  // Banks of one banked page, pages placed by code and pages at two page
  // numbers share nothing.
  for (const std::vector<Page>& pages :
       {std::vector{makePage("A", 9, 0, 1, 1), makePage("B", 9, 0, 2, 1)},
        std::vector{makePage("A", 0x1F, 0, 1, 0), makePage("B", 0x1F, 0, 1, 0)},
        std::vector{makePage("A", 0x2F, 0, 1, 0), makePage("B", 0x2F, 0, 1, 0)},
        std::vector{makePage("A", 8, 0, 1, 1), makePage("B", 9, 0, 1, 1)}})
    EXPECT_TRUE(classifyModule(makeModule(indexed(pages))).has_value()) << pages[0].page;
}

// A banked page starts on bank 1, also when it is one page alone or a
// bank group holds its bank 1 at another page only.
TEST(Classification, ABankedPageWithoutBankOneIsRefused) {
  struct Case {
    std::string name;
    std::vector<Page> pages;
    std::string failure;
  };
  // Page number 0x1F may be shared by several pages, but the second row shows that it does not
  // excuse a missing bank 1. In the last row the bank group has its bank 1 at page 8, which does
  // not help the banked page at 9.
  const std::vector<Case> cases = {
      {"bank 2 alone",
       {makePage("A", 9, 0, 2, 1)},
       "page 1 (A): a banked page of bank group 1 without bank 1"},
      {"bank 255 alone after a single page",
       {makePage("S", 8, 0, 1, 0), makePage("B", 0x1F, 0, 255, 4)},
       "page 2 (B): a banked page of bank group 4 without bank 1"},
      {"banks 2 and 3",
       {makePage("A", 9, 0, 2, 1), makePage("B", 9, 0, 3, 1)},
       "page 1 (A): a banked page of bank group 1 without bank 1"},
      {"bank 1 at another page",
       {makePage("A", 8, 0, 1, 1), makePage("B", 8, 0, 2, 1), makePage("C", 9, 0, 2, 1)},
       "page 3 (C): a banked page of bank group 1 without bank 1"},
  };
  for (const Case& c : cases) {
    const auto refused = classifyModule(makeModule(indexed(c.pages)));
    ASSERT_FALSE(refused.has_value()) << c.name;
    EXPECT_EQ(refused.error(), c.failure) << c.name;
  }
  // Banks 0 and 1 alone are accepted since they do not make a banked page. In the third list C at
  // 9 has bank 1 itself, unlike the last refused row above.
  for (const std::vector<Page>& pages :
       {std::vector{makePage("A", 9, 0, 1, 1)}, std::vector{makePage("A", 9, 0, 0, 1)},
        std::vector{makePage("A", 8, 0, 1, 1), makePage("B", 8, 0, 2, 1),
                    makePage("C", 9, 0, 1, 1)}})
    EXPECT_TRUE(classifyModule(makeModule(indexed(pages))).has_value()) << pages.size();
}

TEST(Classification, LostBanksAreAPageLossFailure) {
  // Both pages are bank 2 at page 8, so one would replace the other. Bank 1 is missing as well,
  // which shows that the loss is reported in preference to that.
  const auto lost =
      classifyModule(makeModule(indexed({makePage("A", 8, 0, 2, 1), makePage("B", 8, 0, 2, 1)})));
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error(), "bad configured module, causing page loss");
}

// ---------------------------------------------------------------------------
// Writing

TEST(ModuleFileWriter, LaysOutTheHeaderFieldByField) {
  // Neighbouring fields get different values where they can, so that two swapped fields would be
  // noticed.
  ModFile m = makeModule({}, Category::CT_HPIL_PERPH);
  m.title = "T";
  m.version = "V";
  m.partNumber = "PN";
  m.author = "Au";
  m.copyright = "Co";
  m.license = "Li";
  m.comments = "";
  m.hardware = Hardware::HW_HPIL;
  m.memModules = 1;
  m.xmemModules = 3;
  m.original = true;
  m.appAutoUpdate = false;
  // The count deliberately disagrees with the empty page list. The writer counts the pages itself,
  // and the byte expected below is 0.
  m.numPages = 9;
  m.customHeader = Bytes(32, '\x5A');
  const auto bytes = encodeModuleBytes(std::nullopt, m);
  ASSERT_TRUE(bytes.has_value());
  const Bytes& b = *bytes;
  ASSERT_EQ(b.size(), 729u);
  EXPECT_EQ(b.substr(0, 5), Bytes("MOD1\0", 5));
  // The offsets are running sums of the widths: 5, then 5 + 50 = 55, then 65, 85, 135, 235 and
  // 435. The last text ends at 435 + 255 = 690, where the single bytes begin.
  EXPECT_EQ(b.substr(5, 50), textField("T", 50));
  EXPECT_EQ(b.substr(55, 10), textField("V", 10));
  EXPECT_EQ(b.substr(65, 20), textField("PN", 20));
  EXPECT_EQ(b.substr(85, 50), textField("Au", 50));
  EXPECT_EQ(b.substr(135, 100), textField("Co", 100));
  EXPECT_EQ(b.substr(235, 200), textField("Li", 200));
  EXPECT_EQ(b.substr(435, 255), Bytes(255, '\0'));
  // category, hardware, memModules, xmemModules, original, appAutoUpdate and
  // the page count of the pages there are.
  EXPECT_EQ(b.substr(690, 7), bytesOf({3, 5, 1, 3, 1, 0, 0}));
  EXPECT_EQ(b.substr(697), Bytes(32, '\x5A'));
}

TEST(ModuleFileWriter, RequestedFormatDecidesNameAndPacking) {
  ModFile m = makeModule({makePage("A", 8, 0, 1, 0)});
  // Without a requested format the one recorded in the module is used, here MOD1.
  const auto mod1 = encodeModuleBytes(std::nullopt, m);
  const auto mod2 = encodeModuleBytes(OutputFormat::Mod2File, m);
  ASSERT_TRUE(mod1.has_value());
  ASSERT_TRUE(mod2.has_value());
  EXPECT_EQ(mod1->size(), 729u + 5188u);
  EXPECT_EQ(mod2->size(), 729u + 8260u);
  EXPECT_EQ(mod2->substr(0, 5), Bytes("MOD2\0", 5));
  // The image starts 36 bytes into the page, after 20 bytes of name, 9 of identity and 7 single
  // bytes.
  EXPECT_EQ(mod2->substr(729 + 36, 8192), encodeMOD2(m.pages[0].pageImage));
  // The request overrules the recorded format in the name as well as in the packing, so the result
  // equals the earlier MOD1 bytes entirely.
  m.fileformat = "MOD2";
  EXPECT_EQ(encodeModuleBytes(OutputFormat::Mod1File, m), mod1);
}

TEST(ModuleFileWriter, RefusesWhatTheFileCannotHoldNamingTheField) {
  // One module collects many faults at once. The writer must not stop at the first: it lists those
  // of the header, then those of the pages in order.
  ModFile m = makeModule({makePage("A", 8, 0, 1, 0), makePage("B", -1, 300, 1, 0)});
  m.fileformat = "MODX";
  m.memModules = 300;
  m.customHeader = Bytes(31, '\0');
  // 0x7FF has eleven bits. It is reported here even though the format itself is unknown.
  m.pages[0].pageImage[17] = 0x7FF;
  m.pages[1].pageImage.pop_back();
  m.pages[1].pageCustom = "";
  const auto result = encodeModuleBytes(std::nullopt, m);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), ElementsAre("unknown module file format: MODX",
                                          "memModules (300) does not fit in one byte",
                                          "customHeader holds 31 bytes, not 32",
                                          "page 1 (A): word 17 (0x7ff) is wider than 10 bits",
                                          "page 2 (B): page (-1) does not fit in one byte",
                                          "page 2 (B): pageGroup (300) does not fit in one byte",
                                          "page 2 (B): the image holds 4095 words, not 4096",
                                          "page 2 (B): pageCustom holds 0 bytes, not 32"));

  // Intel hex is a valid output format but not one of module files, so it is refused by name even
  // for an empty module.
  const auto intelHex = encodeModuleBytes(OutputFormat::IntelHex, makeModule({}));
  ASSERT_FALSE(intelHex.has_value());
  EXPECT_THAT(intelHex.error(), ElementsAre("unknown module file format: intel-hex"));

  // The same word fits the 16 bits of MOD2 but not the ten of MOD1, so the requested format
  // decides.
  ModFile wide = makeModule({makePage("A", 8, 0, 1, 0)});
  wide.pages[0].pageImage[0] = 0xFFFF;
  EXPECT_TRUE(encodeModuleBytes(OutputFormat::Mod2File, wide).has_value());
  EXPECT_FALSE(encodeModuleBytes(OutputFormat::Mod1File, wide).has_value());

  // 256 is the first count that no longer fits the single count byte.
  const ModFile tooMany = makeModule(std::vector<Page>(256, makePage("A", 8, 0, 1, 0)));
  EXPECT_THAT(encodeModuleBytes(std::nullopt, tooMany).error(),
              ElementsAre("a module file holds at most 255 pages, not 256"));
}

TEST(ModuleFileWriter, DecodedModulesEncodeToTheSameBytes) {
  for (const std::string format : {"MOD1", "MOD2"}) {
    HeaderBytes h;
    h.format = format;
    h.category = 5;
    h.hardware = 7;
    h.memModules = 2;
    h.appAutoUpdate = 1;
    h.numPages = 4;
    h.custom = Bytes(32, '\x11');
    PageBytes bank1;
    bank1.name = "BANK1";
    bank1.bankGroup = 1;
    bank1.fat = 1;
    bank1.image = patternImage(1);
    // Copying bank1 keeps its page number and bank group. The two may share page 8 because their
    // banks 1 and 2 form one banked page.
    PageBytes bank2 = bank1;
    bank2.name = "BANK2";
    bank2.bank = 2;
    bank2.fat = 0;
    bank2.image = patternImage(2);
    PageBytes ram;
    ram.name = "RAM";
    ram.page = 0x1F;
    ram.ram = 1;
    ram.writeProtect = 1;
    ram.image = PageImage(pageWords, 0);
    PageBytes fat;
    fat.name = "FAT";
    fat.page = 0x2F;
    fat.pageGroup = 3;
    fat.fat = 1;
    fat.custom = Bytes(32, '\x22');
    // MOD1 input must stay within ten bits, or the words packed by hand would overlap. MOD2 uses
    // the wider mask to carry the larger values through the round trip.
    fat.image = patternImage(9, format == "MOD2" ? 0xFFFF : 0x3FF);
    const Bytes file = moduleBytes(h, {bank1, bank2, ram, fat});

    const auto plugin = decodeModuleFile("m", file);
    ASSERT_TRUE(plugin.has_value()) << plugin.error();
    // The groups come in another order than the pages of the file, with page 3 first. The module
    // itself must keep the file's order, or the bytes compared below would differ. Positions 31
    // and 47 are 0x1F and 0x2F.
    EXPECT_EQ(layout(pluginPageGroups(*plugin)), (Layout{{"31 #3"}, {"8 b1#1 b2#2"}, {"47 #4"}}));
    const auto again = encodeModuleBytes(std::nullopt, modfile(*plugin));
    ASSERT_TRUE(again.has_value());
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing both files in full.
    EXPECT_TRUE(*again == file) << format;
  }
}

// Each tuple is a memory's name, its relocation index and its length in words. The index doubles
// as the pattern offset, so the image tells which memory it came from.
MemoryImages memories(std::initializer_list<std::tuple<std::string, std::int64_t, std::size_t>> m) {
  MemoryImages out;
  for (const auto& [name, index, words] : m)
    out[name] = {index, patternImage(static_cast<unsigned>(index), 0x3FF)};
  // Images are built at full length first and then resized, so a length below 4096 cuts the end
  // off.
  for (const auto& [name, index, words] : m)
    out[name].second.resize(words);
  return out;
}

TEST(ModuleFileWriter, OrdersPagesByRelocationIndexAndFillsThem) {
  ModFile m = makeModule({makePage("P1", 8, 0, 1, 0), makePage("P2", 9, 0, 1, 0)});
  // makePage fills pages with patternImage(1), the very image expected from P2 below. Clearing
  // them makes sure that what is found was taken from the memories.
  for (Page& p : m.pages)
    p.pageImage.clear();
  // P1 has relocation index 2 and P2 has 1, so the file must hold them in the reverse of the
  // module's order.
  const auto bytes = encodeModule(std::nullopt, m, memories({{"P1", 2, 4096}, {"P2", 1, 4096}}));
  ASSERT_TRUE(bytes.has_value());
  const auto plugin = decodeModuleFile("m", *bytes);
  ASSERT_TRUE(plugin.has_value());
  EXPECT_THAT(pageNames(modfile(*plugin)), ElementsAre("P2", "P1"));
  EXPECT_EQ(modfile(*plugin).pages[0].pageImage, patternImage(1));
  EXPECT_EQ(modfile(*plugin).numPages, 2u);
}

TEST(ModuleFileWriter, CollectsEveryPopulationProblem) {
  // The first SHORT uses up its memory although the length is wrong, so the second page of that
  // name finds none.
  ModFile m = makeModule({makePage("SHORT", 8, 0, 1, 0), makePage("NONE", 9, 0, 1, 0),
                          makePage("SHORT", 10, 0, 1, 0)});
  const auto result =
      encodeModule(std::nullopt, m, memories({{"SHORT", 1, 4095}, {"B", 2, 4096}, {"A", 3, 0}}));
  ASSERT_FALSE(result.has_value());
  // Complaints about pages come first, in page order, followed by unused memories sorted by name:
  // A before B, though B was given first. Memory A is empty, but its length is not criticised
  // because no page asks for it.
  EXPECT_THAT(result.error(),
              ElementsAre("could not find memory \"NONE\"",
                          "incorrect 4K page length (4095), page SHORT",
                          "could not find memory \"SHORT\"", "no page defined for memory \"A\"",
                          "no page defined for memory \"B\""));
  EXPECT_THAT(encodeModule(std::nullopt, makeModule({}), memories({{"ROM1", 1, 4096}})).error(),
              ElementsAre("no page defined for memory \"ROM1\""));
  // A memory's name, from the link's rules, is shown as a page's name is.
  EXPECT_THAT(encodeModule(std::nullopt, makeModule({}), memories({{"R\x1B[2J", 1, 4096}})).error(),
              ElementsAre("no page defined for memory \"R\\ESC[2J\""));
  // No pages and no memories agree with each other, so a bare header of 729 bytes is written.
  EXPECT_EQ(encodeModule(std::nullopt, makeModule({}), {})->size(), 729u);
}

TEST(ModuleFileWriter, PopulationLeavesUnfilledPagesAndReturnsUnusedMemories) {
  // The lower-case p2 does not match memory P2, since names are compared exactly.
  ModFile m = makeModule({makePage("P1", 8, 0, 1, 0), makePage("p2", 9, 0, 1, 0)});
  // populatePages reports problems beside its result instead of failing: the page without a memory
  // keeps its old image, and the memory without a page is handed back.
  const PopulatedPages out = populatePages(m, memories({{"P1", 4, 4096}, {"P2", 5, 4096}}));
  EXPECT_EQ(out.module.pages[0].pageImage, patternImage(4));
  EXPECT_EQ(out.module.pages[1], m.pages[1]);
  EXPECT_THAT(out.messages, ElementsAre("could not find memory \"p2\""));
  ASSERT_EQ(out.unusedMemories.size(), 1u);
  EXPECT_EQ(out.unusedMemories.begin()->first, "P2");
}

// A fresh directory that the test works in and removes again.
class InTemporaryDirectory : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/vornale-modfile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The old directory is saved before the change, because TearDown has to return to it. The
    // working directory belongs to the whole process, so tests of this fixture must not run side
    // by side in one process.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The directory is left before it is deleted, so the process does not stay in one that no
    // longer exists.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      out.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make comparisons
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
  }

private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

using ModuleFileWriting = InTemporaryDirectory;

TEST_F(ModuleFileWriting, AFailedWriteKeepsTheOldFile) {
  common::replaceFile("out.mod", "old");
  ModFile m = makeModule({makePage("P1", 8, 0, 1, 0)});
  // No memory is given for P1, so encoding fails and the existing file must stay untouched.
  EXPECT_FALSE(writeModule(std::nullopt, "out.mod", m, {}).has_value());
  EXPECT_EQ(common::readFileBytes("out.mod"), "old");
  ASSERT_TRUE(writeModule(OutputFormat::Mod2File, "out.mod", m, memories({{"P1", 1, 4096}})));
  EXPECT_EQ(common::readFileBytes("out.mod").size(), 729u + 8260u);
  // The listing shows that neither the failed nor the successful write left a helper file behind.
  EXPECT_THAT(entries(), ElementsAre("out.mod"));
  // A problem with the module is returned, but a failure to write, here into a directory that does
  // not exist, is thrown.
  EXPECT_THROW(writeModule(std::nullopt, "missing/out.mod", makeModule({}), {}), common::IOFailure);
}

TEST_F(ModuleFileWriting, LoadingReadsTheFileOrRaisesTheFailure) {
  HeaderBytes os;
  os.category = 1;
  common::replaceFile("os.mod", os.bytes());
  const auto plugin = loadModuleFile("os.mod");
  ASSERT_TRUE(plugin.has_value());
  EXPECT_EQ(modfile(*plugin).modfilepath, "os.mod");
  // A missing file is an I/O failure and is thrown, unlike faults in the content, which come back
  // as text.
  EXPECT_THROW((void)loadModuleFile("absent.mod"), common::IOFailure);
}

// A module file holds its pages whatever their places: what classification
// refuses is a fault of the file, and the failure names it.
TEST_F(ModuleFileWriting, LoadingNamesTheFileInTheRefusalsOfClassification) {
  HeaderBytes twoPages;
  twoPages.numPages = 2;
  PageBytes lostBank;
  lostBank.bank = 2;
  lostBank.bankGroup = 1;
  // The same two refusals are checked through decodeModuleFile earlier, where they carry no path.
  // Loading from disk has to add the file name in front.
  common::replaceFile("two.mod", moduleBytes(twoPages, {PageBytes{}, PageBytes{}}));
  common::replaceFile("lost.mod", moduleBytes(twoPages, {lostBank, lostBank}));
  const auto two = loadModuleFile("two.mod");
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error(), "two.mod: pages 1 (P) and 2 (P) are both at page 8");
  const auto lost = loadModuleFile("lost.mod");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error(), "lost.mod: bad configured module, causing page loss");
}

using RomPageFiles = InTemporaryDirectory;

// Each name is kept whole: what does not show as itself is its bytes in
// hexadecimal, so that no two names give one file.
TEST_F(RomPageFiles, NamesKeepTheWholePageName) {
  struct Case {
    std::string page;
    std::string extension;
    std::string file;
  };
  // The percent sign is itself written as %25, so a page really named A%2FB cannot collide with
  // A/B. A character that has to be replaced is written byte by byte: C2 85 gives %C2%85. An
  // extension without a dot gets one, and an empty extension adds nothing. The empty name is
  // converted here too; refusing it is the task of writeROMPages.
  const std::vector<Case> cases = {
      {"MATH1B", ".rom", "MATH1B.rom"},
      {"MATH.ROM", ".rom", "MATH.ROM.rom"},
      {"A.B.C", ".rom", "A.B.C.rom"},
      {"HELLO.1", ".rom", "HELLO.1.rom"},
      {"HELLO.2", ".rom", "HELLO.2.rom"},
      {".X", ".rom", ".X.rom"},
      {"A/B", ".rom", "A%2FB.rom"},
      {"A_B", ".rom", "A_B.rom"},
      {"50%", ".rom", "50%25.rom"},
      {"A\t", ".rom", "A%09.rom"},
      {"A\n", ".rom", "A%0A.rom"},
      {"T\x1b[1mX\x7f", ".rom", "T%1B[1mX%7F.rom"},
      {"MY PAGE", ".rom", "MY PAGE.rom"},
      // Latin-1 bytes, which are no UTF-8, and the characters é, U+FFFD,
      // NEL (a control code), NO-BREAK SPACE and ZERO WIDTH SPACE.
      {"Caf\xE9", ".rom", "Caf%E9.rom"},
      {"\xFF\xFE", ".rom", "%FF%FE.rom"},
      {"Caf\xC3\xA9", ".rom", "Caf\xC3\xA9.rom"},
      {"\xEF\xBF\xBD", ".rom", "\xEF\xBF\xBD.rom"},
      {"A\xC2\x85", ".rom", "A%C2%85.rom"},
      {"A\xC2\xA0", ".rom", "A%C2%A0.rom"},
      {"A\xE2\x80\x8B", ".rom", "A%E2%80%8B.rom"},
      {"", ".rom", ".rom"},
      {"P1", "rom", "P1.rom"},
      {"P1", "", "P1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(romPageFileName(c.page, c.extension), c.file) << c.page;
}

TEST_F(RomPageFiles, WritesEveryPageWholeWordsHighByteFirst) {
  ModFile m = makeModule({makePage("MAIN", 8, 0, 1, 0), makePage("A/B", 9, 0, 1, 0)});
  // The images hold two words and none: unlike the module file writer, this one does not insist on
  // 4096 words. A page without words still gives a file, an empty one.
  m.pages[0].pageImage = {0x03FF, 0x1234};
  m.pages[1].pageImage = {};
  common::StagedFiles outputs;
  const auto written = writeROMPages(outputs, ".rom", m, {});
  ASSERT_TRUE(written.has_value()) << written.error();
  outputs.commit();
  EXPECT_THAT(*written, ElementsAre("MAIN.rom", "A%2FB.rom"));
  EXPECT_EQ(common::readFileBytes("MAIN.rom"), bytesOf({0x03, 0xFF, 0x12, 0x34}));
  EXPECT_EQ(common::readFileBytes("A%2FB.rom"), "");
  // The result above lists files in page order, while the directory listing is sorted, so the two
  // sequences differ.
  EXPECT_THAT(entries(), ElementsAre("A%2FB.rom", "MAIN.rom"));
}

TEST_F(RomPageFiles, RefusesRepeatedAndEmptyNamesAndInputsBeforeWritingAnything) {
  common::StagedFiles outputs;
  // makePage leaves the page index at 0, so the numbers 1 and 2 in the message are positions in
  // the list.
  const ModFile clash = makeModule({makePage("A/B", 8, 0, 1, 0), makePage("A/B", 9, 0, 1, 0)});
  EXPECT_EQ(writeROMPages(outputs, ".rom", clash, {}).error(),
            "page 1 (A/B) and page 2 (A/B) both give the ROM page file A%2FB.rom");
  EXPECT_TRUE(entries().empty());

  common::replaceFile("LIB.rom", "input");
  // FIRST has no conflict and precedes LIB, yet its file must not appear either: one refused page
  // stops the whole set. The input is given as ./LIB.rom and still matches LIB.rom, so the
  // comparison is not one of plain spelling.
  const ModFile lib = makeModule({makePage("FIRST", 8, 0, 1, 0), makePage("LIB", 9, 0, 1, 0)});
  EXPECT_EQ(writeROMPages(outputs, ".rom", lib, {"./LIB.rom"}).error(),
            "the ROM page file LIB.rom of page 2 (LIB) would replace the input ./LIB.rom");
  EXPECT_EQ(common::readFileBytes("LIB.rom"), "input");
  EXPECT_THAT(entries(), ElementsAre("LIB.rom"));

  // The nameless page comes second, which again shows that nothing is written for the good page
  // before it.
  const ModFile unnamed = makeModule({makePage("FIRST", 8, 0, 1, 0), makePage("", 9, 0, 1, 0)});
  EXPECT_EQ(writeROMPages(outputs, ".rom", unnamed, {}).error(),
            "page 2 gives no name for its ROM page file");
  EXPECT_THAT(entries(), ElementsAre("LIB.rom"));
}

} // namespace
} // namespace vornale::file::nut
