#pragma once
// Calculator module files (MOD1 ".mod", MOD2 ".mod2"): the module record
// with its pages, page images and their two packings, the fixed-width text
// fields, the reader with its classification of a module into a plug-in,
// the writer, page population from linked memories and ROM page files.
//
// A module file is a 729-byte header followed by one record per page: 5188
// bytes a page in MOD1 (four 10-bit words packed into five bytes), 8260 in
// MOD2 (a 16-bit word in two bytes, high byte first).

#include "common/bytes.hpp"
#include "common/enum.hpp"
#include "common/file_io.hpp"
#include "common/options/internal.hpp"
#include "file/nut/hardware.hpp"
#include "platform/xml/mapping.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::nut {

// ---------------------------------------------------------------------------
// Records

// The code of a value is its position; a module file stores it in one byte.
enum class Category : std::uint8_t {
  CT_UNDEF,
  CT_OS,
  CT_APP_PAC,
  CT_HPIL_PERPH,
  CT_STD_PERPH,
  CT_CUSTOM_PERPH,
  CT_BETA,
  CT_EXPERIMENTAL,
};

// One word per ROM location, location 0 first; 4096 words for a full page.
using PageImage = std::vector<std::uint16_t>;

struct Page {
  std::string pageName;
  std::string identity;
  // A page number 0 to 15 or a position code (0x1F "Any", 0x2F "Lower",
  // 0x3F "Upper", 0x4F "Even", 0x5F "Odd", 0x6F a run).
  std::int64_t page = 0;
  std::int64_t pageGroup = 0;
  std::int64_t bank = 0;
  std::int64_t bankGroup = 0;
  bool ram = false;
  bool writeProtect = false;
  bool fat = false;
  PageImage pageImage;
  // 1-based position in the file the page was read from; 0 otherwise.
  std::int64_t pageIndex = 0;
  common::Bytes pageCustom;

  friend bool operator==(const Page&, const Page&) = default;
};

struct ModFile {
  std::string modfilepath;
  std::string fileformat;
  std::string title;
  std::string version;
  std::string partNumber;
  std::string author;
  std::string copyright;
  std::string license;
  std::string comments;
  common::Bytes customHeader;
  Category category = Category::CT_UNDEF;
  Hardware hardware = Hardware::HW_None;
  std::uint64_t memModules = 0;
  std::uint64_t xmemModules = 0;
  bool original = false;
  bool appAutoUpdate = false;
  std::uint64_t numPages = 0;
  std::vector<Page> pages;

  friend bool operator==(const ModFile&, const ModFile&) = default;
};

// The attributes that travel with an installed page image.
struct PageMetaData {
  bool pageRAM = false;
  bool pageFAT = false;
  bool pageWriteProtect = false;
  Hardware pageHardware = Hardware::HW_None;

  friend bool operator==(const PageMetaData&, const PageMetaData&) = default;
};

// The triple (pageIndex, pageImage, PageMetaData) of one page.
struct PageEntry {
  std::int64_t pageIndex = 0;
  PageImage pageImage;
  PageMetaData metaData;

  friend bool operator==(const PageEntry&, const PageEntry&) = default;
};

// The contents of one page position: a single page (the alternative that
// bears the type's name, `Image`) or the banks switched at that position.
struct SingleImage {
  PageEntry entry;

  friend bool operator==(const SingleImage&, const SingleImage&) = default;
};
struct BankedImage {
  std::map<std::int64_t, PageEntry> banks;

  friend bool operator==(const BankedImage&, const BankedImage&) = default;
};
using Image = std::variant<SingleImage, BankedImage>;

// 1 for a single page, the number of banks for a banked image.
std::size_t imagePageCount(const Image& image);

// (page position or code, contents); a page group is installed together.
using PageGroupEntry = std::pair<std::int64_t, Image>;
using PageGroup = std::vector<PageGroupEntry>;
using PageGroups = std::vector<PageGroup>;

// A module classified for installation into the calculator.
struct Mainframe {
  PageGroups pageGroups;
  ModFile module;

  friend bool operator==(const Mainframe&, const Mainframe&) = default;
};
struct PortModule {
  PageGroups pageGroups;
  ModFile module;

  friend bool operator==(const PortModule&, const PortModule&) = default;
};
struct XMemoryModule {
  ModFile module;

  friend bool operator==(const XMemoryModule&, const XMemoryModule&) = default;
};
using Plugin = std::variant<Mainframe, PortModule, XMemoryModule>;

const ModFile& modfile(const Plugin& plugin);

// The page groups of a Mainframe or PortModule; an XMemoryModule brings no
// pages, so its page groups are empty.
const PageGroups& pluginPageGroups(const Plugin& plugin);

// False for a Mainframe only.
bool removablePlugin(const Plugin& plugin);

// The pageName of every page, in page order.
std::vector<std::string> pageNames(const ModFile& module);

// "Mainframe", or the module's title as shownText gives it; never
// parenthesised.
std::string pluginText(const Plugin& plugin);
// The same with the title as UTF-8 only (U+FFFD for every ill-formed
// sequence), control codes and all: the name that files carry.
std::string pluginName(const Plugin& plugin);
void showsPrec(std::string& out, int prec, const Plugin& plugin);

// ---------------------------------------------------------------------------
// Constants of the format

inline constexpr std::size_t customSize = 32;
inline constexpr std::size_t headerSize = 729;
inline constexpr std::size_t pageWords = 4096;
inline constexpr std::size_t mod1ImageSize = 5120;
inline constexpr std::size_t mod2ImageSize = 8192;
// The widths in bytes of the text fields: the format name and the seven
// descriptive texts of the header, the name and identity of a page record.
inline constexpr std::size_t formatWidth = 5;
inline constexpr std::size_t titleWidth = 50;
inline constexpr std::size_t versionWidth = 10;
inline constexpr std::size_t partNumberWidth = 20;
inline constexpr std::size_t authorWidth = 50;
inline constexpr std::size_t copyrightWidth = 100;
inline constexpr std::size_t licenseWidth = 200;
inline constexpr std::size_t commentsWidth = 255;
inline constexpr std::size_t pageNameWidth = 20;
inline constexpr std::size_t identityWidth = 9;
// The seven descriptive texts of the header with their widths, in header
// order.
inline constexpr std::array<std::pair<std::string ModFile::*, std::size_t>, 7> headerTexts = {{
    {&ModFile::title, titleWidth},
    {&ModFile::version, versionWidth},
    {&ModFile::partNumber, partNumberWidth},
    {&ModFile::author, authorWidth},
    {&ModFile::copyright, copyrightWidth},
    {&ModFile::license, licenseWidth},
    {&ModFile::comments, commentsWidth},
}};
// The text fields, seven number, flag and code bytes and the custom block.
static_assert(formatWidth + titleWidth + versionWidth + partNumberWidth + authorWidth +
                  copyrightWidth + licenseWidth + commentsWidth + 7 + customSize ==
              headerSize);
// The name, identity, four number bytes, three flags and the custom block.
inline constexpr std::size_t pageRecordFixedSize = pageNameWidth + identityWidth + 7 + customSize;
inline constexpr std::size_t mod1RecordSize = pageRecordFixedSize + mod1ImageSize;
inline constexpr std::size_t mod2RecordSize = pageRecordFixedSize + mod2ImageSize;
inline constexpr std::size_t maxPages = 255;

inline constexpr std::string_view mod1Format = "MOD1";
inline constexpr std::string_view mod2Format = "MOD2";
inline constexpr std::string_view modDescExt = ".moddesc";
inline constexpr std::string_view modExportExt = ".modexport";

// 32 zero bytes: the custom block of records built without custom data.
const common::Bytes& emptyCustom();

// ---------------------------------------------------------------------------
// Fixed-width text fields

// The bytes before the first zero byte (all of them without one), as they
// are: a module file's texts need not be UTF-8.
std::string decodeField(std::string_view field);

// A field's text as messages, reports and listings show it: UTF-8, with
// U+FFFD for every ill-formed sequence, and where a character is not
// printable (a control code) as the body of a text literal with that
// character escaped ("A\ESC[31m"), so that none reaches the terminal.
std::string shownText(std::string_view text);

// Exactly `width` bytes: the content followed by zero bytes. Content longer
// than the field is cut at the field's width, and a character that the cut
// would split is left out whole (its bytes become zero bytes).
common::Bytes encodeField(std::string_view content, std::size_t width);

// ---------------------------------------------------------------------------
// Page images

// MOD1 unpacking: every five bytes (b0 lowest of a 40-bit number) give four
// 10-bit words. The length must be a multiple of 5.
PageImage decodeImage(std::string_view bytes);

// MOD1 packing: every four words give five bytes; bits 10 to 15 of a word
// are dropped. The length must be a multiple of 4.
common::Bytes encodeMOD1(const PageImage& image);

// "word N (0xHHH) is wider than 10 bits" for the first word of the image
// that a Nut ROM word cannot hold; nothing when every word fits.
std::optional<std::string> widerWord(const PageImage& image);

// MOD2: every word as two bytes, high byte first, all 16 bits.
common::Bytes encodeMOD2(const PageImage& image);
PageImage decodeMOD2(std::string_view bytes);

// The page entry of a page of a module with the given hardware.
PageEntry pageEntry(const Page& page, Hardware hardware);

// The page-group entry of the pages at one page position (not empty): an
// image of the one page, or a banked image keyed by bank number in which a
// later page replaces an earlier one of the same bank.
PageGroupEntry mkImage(const std::vector<Page>& pages, Hardware hardware);

// ---------------------------------------------------------------------------
// Reading

// The module's page groups, a Plugin by its category, or "bad configured
// module, causing page loss" when the groups do not hold every page, or
// "page N (NAME): a banked page of bank group G without bank 1" for the
// first page of a banked page (pages of a bank group that switches banks,
// one of its banks above 1, at one page position) that has no bank 1, or
// "pages I (A) and J (B) are both at page P" for the first two pages at
// one page number that are not banks of one banked page.
// Raises NutException MemoryModuleNotAccepted for a standard-peripheral
// module without pages and without extended memory.
std::expected<Plugin, std::string> classifyModule(const ModFile& module);

// The page groups of a list of pages, as classification forms them.
PageGroups groupPages(const std::vector<Page>& pages, Hardware hardware);

// The bank of every page that is one bank of a banked page (a page of a
// bank group that switches banks, with another page of the group at its
// page position, as classification forms them), by page name: the memory
// that fills it. A page of no banked page is not named.
std::map<std::string, std::int64_t> bankedPageBanks(const ModFile& module);

// The module in `contents` read and classified; a malformed file gives the
// path, ": " and what is wrong; a classification failure its own text.
// Nothing is read from the path.
std::expected<Plugin, std::string> decodeModuleFile(std::string_view path,
                                                    std::string_view contents);

// decodeModuleFile on the bytes of the file, which must be a regular file
// (anything else is a fatal error before a byte is read). Every failure
// names the file: the refusals of classification, an ordinary memory
// module among them, and a page placed outside the calculator's pages
// (misplacedPage) are "PATH: " and the text. A file that cannot be read
// raises common::IOFailure.
std::expected<Plugin, std::string> loadModuleFile(const std::string& path);

// ---------------------------------------------------------------------------
// Writing

// The memories offered to a module's pages: name to (relocation index,
// words).
using MemoryImages = std::map<std::string, std::pair<std::int64_t, PageImage>>;

struct PopulatedPages {
  ModFile module;
  std::vector<std::string> messages;
  MemoryImages unusedMemories;
};

// Fills every page from the memory its pageName names (exactly 4096 words),
// a message for each page that cannot be filled, and the memories that no
// page took.
PopulatedPages populatePages(const ModFile& module, const MemoryImages& memories);

// `no page defined for memory "NAME"` for every key, in key order, the
// name as shownText shows it.
template <typename V>
std::vector<std::string> missingPageMessages(const std::map<std::string, V>& memories) {
  std::vector<std::string> out;
  for (const auto& [name, value] : memories)
    out.push_back("no page defined for memory \"" + shownText(name) + "\"");
  return out;
}

// The bytes of the module file: the requested format (MOD1 or MOD2) or,
// when none is requested, the module's fileformat decides the format name
// and the packing of the images. Every value that the file cannot hold
// (an unknown format, a number that does not fit its byte, more than 255
// pages, an image that is not 4096 words, a MOD1 word wider than 10 bits, a
// custom block that is not 32 bytes) is a message naming the field; the
// page count is that of `pages`.
std::expected<common::Bytes, std::vector<std::string>>
encodeModuleBytes(std::optional<common::options::OutputFormat> format, const ModFile& module);

// The module's pages ordered by the relocation index of their memories and
// filled from them, then encoded; every page must find its memory and every
// memory a page, or the result is every message.
std::expected<common::Bytes, std::vector<std::string>>
encodeModule(std::optional<common::options::OutputFormat> format, const ModFile& module,
             const MemoryImages& memories);

// encodeModule, and on success the bytes replace the file at `path` (through
// a temporary file beside it, so a failure keeps the old file). File-system
// failures raise common::IOFailure.
std::expected<void, std::vector<std::string>>
writeModule(std::optional<common::options::OutputFormat> format, const std::string& path,
            const ModFile& module, const MemoryImages& memories);

// ---------------------------------------------------------------------------
// Module descriptions (".moddesc"): the header and the placement attributes
// of the pages as XML, without page contents.

// The mapping between a ModFile and its `ModFile` element with one `Page`
// element per page. Numbers are written in decimal and read in the integer
// syntax of common/read_integer.hpp. Only what a module file holds and its
// readers take back is read: `FileFormat` MOD1 or MOD2; texts whose UTF-8
// form fits their field's width (a page's `Name` not empty either); `Page`
// a page 0 to 15 or a placement code; `PageGroup`, `Bank`, `BankGroup`,
// `MemoryModules` and `XMemoryModules` 0 to 255; codes and flags in their
// range.
// A text that XML cannot carry as characters (bytes that are no UTF-8,
// control bytes) is written as `NAMEBytes` in place of `NAME` (`TitleBytes`,
// `NameBytes`): its bytes in hexadecimal digits, none of them 00; a
// description gives each text in exactly one of the two.
// `Original` and `AppAutoUpdate` (flags, 1 when missing) and `Custom` (the
// custom block in 64 hexadecimal digits, of the header and of each page;
// zero bytes when missing) are written only where they differ from what
// their absence reads as, so that descriptions without them stay as they
// were. `MemoryModules` and `XMemoryModules` may be missing (files written
// before they existed) and then read as 0.
const platform::xml::ElementMapping<ModFile>& xpModFile();

// The description in `contents`: "PATH: cannot parse module description"
// for anything that is not exactly one readable `ModFile` element; for the
// first value an attribute refuses (the header's first, then each page's)
// "PATH: ATTRIBUTE is "TEXT", not WHAT IT TAKES", for a text given twice
// "PATH: NAME and NAMEBytes are both given", a page's attribute after
// "page N (NAME): "; and "PATH: " and the refusal of the module readers for
// a module they would not take: more than 255 pages, pages that
// classification loses or that share a page number, an ordinary memory
// module. The module read has an empty path, the flags and custom blocks
// that absent attributes give, `numPages` the number of pages, and pages
// without images and with `pageIndex` 0.
std::expected<ModFile, std::string> decodeModFileDesc(std::string_view path,
                                                      std::string_view contents);

// decodeModFileDesc on the file at `path`; "PATH: unable to read module
// file description file" when it is no regular file.
std::expected<ModFile, std::string> readModFileDesc(const std::string& path);

// A page's `page` as a description's Page attribute writes it: the page
// number, or the word of its position code ("Any", "Lower", "Upper",
// "Even", "Odd"; the run code, which has none, as its number).
std::string pagePositionText(std::int64_t page);

// Stages `value`, written through `mapping` as an indented XML document, as
// the new file at `path` in `outputs`. A value the mapping's own reading
// would refuse, or that XML cannot carry, is not staged: the result is
// "PATH: cannot write module description: " and what is wrong. File-system
// failures raise common::IOFailure.
template <typename R>
std::expected<void, std::string> writeModFileDesc(common::StagedFiles& outputs,
                                                  const platform::xml::ElementMapping<R>& mapping,
                                                  const std::string& path, const R& value) {
  const platform::xml::Element element = platform::xml::writeElement(mapping, value);
  std::expected<std::string, std::string> document = std::unexpected(std::string());
  if (const auto readBack = platform::xml::readElement(mapping, element); !readBack)
    document = std::unexpected(readBack.error());
  else
    document = platform::xml::writeDocument(element);
  if (!document)
    return std::unexpected(path + ": cannot write module description: " + document.error());
  outputs.stage(path, *document);
  return {};
}

// ---------------------------------------------------------------------------
// Plug-in insertion: which calculator page (0 to 15) each page entry of a
// plug-in goes to.

// The calculator's pages are 0 to 15.
inline constexpr std::int64_t lastCalculatorPage = 15;

// Whether a page's `page` is a page number or a position code: where
// placement can put it.
bool isPlacedPosition(std::int64_t page);

// (page number, contents), in the order of the entries placed.
using PagePlacement = std::vector<std::pair<std::int64_t, Image>>;

// The port pages 8 to 15.
const std::vector<std::int64_t>& defaultPortPages();

// "page N (NAME) is placed at page P; pages are 0 to 15" for the first page
// whose `page` is neither a page number nor a position code, else nothing.
std::optional<std::string> misplacedPage(const ModFile& module);

// "page N (NAME): word K (0xHHH) is wider than 10 bits" for the first page
// with a word that the calculator's ROM cannot hold (a MOD2 module keeps
// 16 bits a word), else nothing.
std::optional<std::string> widerWordPage(const ModFile& module);

// The candidates from `start` up to 15 (none above 15, none below 0), or
// the port pages without a start.
std::vector<std::int64_t> candidatePages(std::optional<std::int64_t> start);

// The placement of one page group that a page-by-page walk picks: a page
// number 0 to 15 is kept (and must be free); "Any" takes the first free
// candidate after the pages taken so far; the first positioned entry
// ("Lower", "Upper", "Even", "Odd", 0x6F) takes the first candidate of its
// parity after them from which the entries still to place find free
// consecutive candidates, and each later entry that is no page number then
// takes the next free candidate of its own parity. Any other code, a page
// in use or no candidate left: nothing.
std::optional<PagePlacement> allocGroupPages(const PageGroup& group,
                                             const std::set<std::int64_t>& occupied,
                                             const std::vector<std::int64_t>& candidates);

// The placements of the groups in order, each group's pages taken before
// the next is placed, with the candidates of `start`; where the first
// choices leave no room for a later group, the other choices of "Any"
// entries and run starts are tried. Nothing when no placement exists.
std::optional<std::vector<PagePlacement>> placePageGroups(const PageGroups& groups,
                                                          const std::set<std::int64_t>& occupied,
                                                          std::optional<std::int64_t> start);

// The pages of a plug-in. Without `given` pages, placePageGroups, and "no
// room to load plugin module: " and the plug-in's text when it finds none.
// With them, every entry with a page number keeps it and the others take
// the given pages in order (pages left over are not used); a given page
// outside 0 to 15, in use or taken twice, or an entry left without a page
// is a failure "cannot load plugin module: TEXT: " and what is wrong. Pages
// in use are never assigned; an XMemoryModule has no pages to place.
std::expected<PagePlacement, std::string> insertPlugin(const Plugin& plugin,
                                                       const std::vector<std::int64_t>& occupied,
                                                       const std::vector<std::int64_t>& given,
                                                       std::optional<std::int64_t> start);

// ---------------------------------------------------------------------------
// ROM page files: a page's words, two bytes each, high byte first.

// The file name of a page: its whole name, each character that shows as
// itself kept (letters, marks, numbers, punctuation, symbols, the space),
// and every byte of the others ("/", "%", control and format codes, other
// white space, bytes that are no UTF-8) as "%" and two upper-case
// hexadecimal digits, then the extension (with a "." in front when it has
// none). Distinct names give distinct file names: "P.1" gives "P.1.rom",
// "A/B" gives "A%2FB.rom", and "A" followed by a tab "A%09.rom".
std::string romPageFileName(std::string_view pageName, std::string_view extension);

// The bytes of a page's ROM page file.
common::Bytes romPageBytes(const Page& page);

// The ROM page file names of every page, in page order; a failure names the
// pages when two pages have one name, a page has an empty name, or a file
// name is one of `inputs` (the files the run reads).
std::expected<std::vector<std::string>, std::string>
romPageFileNames(std::string_view extension, const ModFile& module,
                 const std::vector<std::string>& inputs);

// Stages one ROM page file for every page, in the current directory, in
// `outputs` and returns their names. Nothing is staged when
// romPageFileNames fails; the result is then its message. File-system
// failures raise common::IOFailure.
std::expected<std::vector<std::string>, std::string>
writeROMPages(common::StagedFiles& outputs, std::string_view extension, const ModFile& module,
              const std::vector<std::string>& inputs);

} // namespace vornale::file::nut

namespace vornale::common {

template <> struct EnumInfo<file::nut::Category> {
  static constexpr std::string_view typeName = "Category";
  static constexpr std::array<std::string_view, 8> names = {
      "CT_UNDEF",     "CT_OS",           "CT_APP_PAC", "CT_HPIL_PERPH",
      "CT_STD_PERPH", "CT_CUSTOM_PERPH", "CT_BETA",    "CT_EXPERIMENTAL"};
};

} // namespace vornale::common
