#include "file/nut/mod_file.hpp"

#include "common/io_failure.hpp"
#include "common/read_integer.hpp"
#include "file/nut/nut_exception.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <system_error>

namespace vornale::file::nut {

namespace {

using platform::xml::attribute;
using platform::xml::AttributeMapping;
using platform::xml::ElementMapping;
using platform::xml::ValueMapping;

// Far above any description of 255 pages; a larger file is no description.
constexpr std::uintmax_t maxDescriptionSize = 16 << 20;

// The mapping of an attribute's value and what the attribute takes, as the
// messages name it.
template <typename V> struct ValueForm {
  ValueMapping<V> mapping;
  std::string takes;
};

// A text whose UTF-8 form fits a module file's field of `width` bytes, not
// empty where `nonEmpty`: a longer one would reach the file cut.
ValueForm<std::string> fieldText(std::size_t width, bool nonEmpty) {
  return {{[](const std::string& s) { return s; },
           [width, nonEmpty](std::string_view s) {
             return s.size() > width || (nonEmpty && s.empty()) ? std::nullopt
                                                                : std::optional<std::string>(s);
           }},
          "a text of " + std::string(nonEmpty ? "1 to " : "at most ") + std::to_string(width) +
              " bytes"};
}

constexpr std::string_view hexDigits = "0123456789ABCDEF";

std::string hexText(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += hexDigits[b >> 4];
    out += hexDigits[b & 0xF];
  }
  return out;
}

// The bytes of a text of hexadecimal digits, two a byte, either case.
std::optional<common::Bytes> hexBytes(std::string_view text) {
  const auto digit = [](char c) -> int {
    const std::size_t at = hexDigits.find(static_cast<char>(std::toupper(c)));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  };
  if (text.size() % 2 != 0)
    return std::nullopt;
  common::Bytes out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0)
      return std::nullopt;
    out += static_cast<char>(high << 4 | low);
  }
  return out;
}

// The bytes of a text field in hexadecimal digits, for a text that XML
// cannot carry as characters (bytes that are no UTF-8, control bytes):
// at most `width` bytes, at least one where `nonEmpty`, and no zero byte,
// which would end the text in the module file.
ValueForm<std::string> fieldBytes(std::size_t width, bool nonEmpty) {
  return {{[](const std::string& s) { return hexText(s); },
           [width, nonEmpty](std::string_view s) -> std::optional<std::string> {
             auto bytes = hexBytes(s);
             if (!bytes || bytes->size() > width || (nonEmpty && bytes->empty()) ||
                 bytes->find('\0') != std::string::npos)
               return std::nullopt;
             return bytes;
           }},
          "the hexadecimal digits of " + std::string(nonEmpty ? "1 to " : "at most ") +
              std::to_string(width) + " bytes other than 00"};
}

// A custom block: its 32 bytes in hexadecimal digits.
ValueForm<common::Bytes> customBlock() {
  return {{[](const common::Bytes& b) { return hexText(b); },
           [](std::string_view s) -> std::optional<common::Bytes> {
             auto bytes = hexBytes(s);
             if (!bytes || bytes->size() != customSize)
               return std::nullopt;
             return bytes;
           }},
          std::to_string(2 * customSize) + " hexadecimal digits"};
}

ValueForm<std::string> fileFormat() {
  return {{[](const std::string& s) { return s; },
           [](std::string_view s) {
             return s == mod1Format || s == mod2Format ? std::optional<std::string>(s)
                                                       : std::nullopt;
           }},
          std::string(mod1Format) + " or " + std::string(mod2Format)};
}

// A number from `low` to `high`.
template <typename N> ValueForm<N> number(std::int64_t low, std::int64_t high) {
  return {{[](N n) { return std::to_string(n); },
           [low, high](std::string_view s) -> std::optional<N> {
             const auto n = common::readInteger(s);
             if (!n || *n < low || *n > high)
               return std::nullopt;
             return static_cast<N>(*n);
           }},
          std::to_string(low) + " to " + std::to_string(high)};
}

// The largest number of a module file's one-byte fields.
constexpr std::int64_t byteMax = 255;

ValueForm<bool> flag() {
  return {{[](bool b) { return std::string(b ? "1" : "0"); },
           [](std::string_view s) -> std::optional<bool> {
             const auto n = common::readInteger(s);
             if (!n || (*n != 0 && *n != 1))
               return std::nullopt;
             return *n == 1;
           }},
          "0 or 1"};
}

// The value's code in decimal; a code outside the enumeration is refused.
template <common::Enumeration E> ValueForm<E> code() {
  return {{[](E e) { return std::to_string(common::fromEnum(e)); },
           [](std::string_view s) -> std::optional<E> {
             const auto n = common::readInteger(s);
             if (!n || *n < 0 || *n >= common::enumCount<E>())
               return std::nullopt;
             return common::toEnum<E>(*n);
           }},
          "0 to " + std::to_string(common::enumCount<E>() - 1)};
}

// The position code of a run of pages, which has no word.
constexpr std::int64_t runCode = 0x6F;

constexpr std::array<std::pair<std::string_view, std::int64_t>, 5> positionWords = {{
    {"Any", 0x1F},
    {"Lower", 0x2F},
    {"Upper", 0x3F},
    {"Even", 0x4F},
    {"Odd", 0x5F},
}};

// A page number, or a placement code as its word (the run code 0x6F, which
// has none, as its number); the positions the module readers place.
ValueForm<std::int64_t> position() {
  std::string takes = "0 to " + std::to_string(lastCalculatorPage);
  for (const auto& [word, value] : positionWords)
    takes += ", " + std::string(word);
  takes += " or " + std::to_string(runCode);
  return {{pagePositionText,
           [](std::string_view s) -> std::optional<std::int64_t> {
             for (const auto& [word, value] : positionWords)
               if (word == s)
                 return value;
             const auto n = common::readInteger(s);
             if (!n || !isPlacedPosition(*n))
               return std::nullopt;
             return n;
           }},
          std::move(takes)};
}

// An attribute of the element that maps R, and what it takes; each of a
// text's two attributes names the other, which may stand in for it.
template <typename R> struct DescribedAttribute {
  AttributeMapping<R> mapping;
  std::string takes;
  std::optional<std::string> alternative{};
};

template <typename R, typename V>
DescribedAttribute<R> described(std::string name, V R::*field, ValueForm<V> form,
                                bool required = true) {
  return {attribute(std::move(name), field, std::move(form.mapping), required),
          std::move(form.takes)};
}

// An attribute that a description may leave out, written only where the
// field differs from what its absence reads as (`differs`).
template <typename R, typename V>
DescribedAttribute<R> writtenWhere(std::string name, V R::*field, ValueForm<V> form,
                                   std::function<bool(const V&)> differs) {
  DescribedAttribute<R> a = described(std::move(name), field, std::move(form), false);
  a.mapping.written = [field, differs = std::move(differs)](const R& r) {
    return differs(r.*field);
  };
  return a;
}

bool cleared(const bool& b) { return !b; }

// Whether a custom block holds a byte other than zero: zero bytes, and the
// empty block of a record not yet filled in, are what a description
// without the attribute gives.
bool holdsData(const common::Bytes& b) { return b.find_first_not_of('\0') != std::string::npos; }

// A text field's two attributes: NAME with the text as it stands or, for a
// text that XML cannot carry, NAMEBytes with its bytes. A description gives
// exactly one of them.
template <typename R>
void textField(std::vector<DescribedAttribute<R>>& out, const std::string& name,
               std::string R::*field, std::size_t width, bool nonEmpty = false) {
  const std::string bytesName = name + "Bytes";
  DescribedAttribute<R> text = described(name, field, fieldText(width, nonEmpty), false);
  text.mapping.written = [field](const R& r) { return platform::xml::carriesText(r.*field); };
  text.alternative = bytesName;
  DescribedAttribute<R> bytes = described(bytesName, field, fieldBytes(width, nonEmpty), false);
  bytes.mapping.written = [field](const R& r) { return !platform::xml::carriesText(r.*field); };
  bytes.alternative = name;
  out.push_back(std::move(text));
  out.push_back(std::move(bytes));
}

template <typename R>
std::vector<AttributeMapping<R>> mappings(const std::vector<DescribedAttribute<R>>& attributes) {
  std::vector<AttributeMapping<R>> out;
  for (const DescribedAttribute<R>& a : attributes)
    out.push_back(a.mapping);
  return out;
}

const std::vector<DescribedAttribute<ModFile>>& headerAttributes() {
  static const std::vector<DescribedAttribute<ModFile>> attributes = [] {
    std::vector<DescribedAttribute<ModFile>> out;
    out.push_back(described("FileFormat", &ModFile::fileformat, fileFormat()));
    textField(out, "Title", &ModFile::title, titleWidth);
    textField(out, "Version", &ModFile::version, versionWidth);
    textField(out, "PartNumber", &ModFile::partNumber, partNumberWidth);
    textField(out, "Author", &ModFile::author, authorWidth);
    textField(out, "Copyright", &ModFile::copyright, copyrightWidth);
    textField(out, "License", &ModFile::license, licenseWidth);
    textField(out, "Comments", &ModFile::comments, commentsWidth);
    out.push_back(described("Category", &ModFile::category, code<Category>()));
    out.push_back(described("Hardware", &ModFile::hardware, code<Hardware>()));
    out.push_back(
        described("MemoryModules", &ModFile::memModules, number<std::uint64_t>(0, byteMax), false));
    out.push_back(described("XMemoryModules", &ModFile::xmemModules,
                            number<std::uint64_t>(0, byteMax), false));
    out.push_back(writtenWhere("Original", &ModFile::original, flag(), {cleared}));
    out.push_back(writtenWhere("AppAutoUpdate", &ModFile::appAutoUpdate, flag(), {cleared}));
    out.push_back(writtenWhere("Custom", &ModFile::customHeader, customBlock(), {holdsData}));
    return out;
  }();
  return attributes;
}

const std::vector<DescribedAttribute<Page>>& pageAttributes() {
  static const std::vector<DescribedAttribute<Page>> attributes = [] {
    std::vector<DescribedAttribute<Page>> out;
    textField(out, "Name", &Page::pageName, pageNameWidth, true);
    textField(out, "Identity", &Page::identity, identityWidth);
    out.push_back(described("Page", &Page::page, position()));
    out.push_back(described("PageGroup", &Page::pageGroup, number<std::int64_t>(0, byteMax)));
    out.push_back(described("Bank", &Page::bank, number<std::int64_t>(0, byteMax)));
    out.push_back(described("BankGroup", &Page::bankGroup, number<std::int64_t>(0, byteMax)));
    out.push_back(described("RAM", &Page::ram, flag()));
    out.push_back(described("WriteProtect", &Page::writeProtect, flag()));
    out.push_back(described("FAT", &Page::fat, flag()));
    out.push_back(writtenWhere("Custom", &Page::pageCustom, customBlock(), {holdsData}));
    return out;
  }();
  return attributes;
}

// For the first attribute of `element`, in table order, whose value its
// attribute refuses "NAME is "TEXT", not WHAT IT TAKES"; for a text given
// in both its attributes "NAME and NAMEBytes are both given".
template <typename R>
std::optional<std::string> refusedValue(const std::vector<DescribedAttribute<R>>& attributes,
                                        const platform::xml::Element& element) {
  R scratch{};
  for (const DescribedAttribute<R>& a : attributes) {
    const platform::xml::Attribute* at = platform::xml::findAttribute(element, a.mapping.name);
    if (!at)
      continue;
    if (!a.mapping.read(scratch, at->value))
      return a.mapping.name + " is \"" + shownText(at->value) + "\", not " + a.takes;
    if (a.alternative && platform::xml::findAttribute(element, *a.alternative))
      return a.mapping.name + " and " + *a.alternative + " are both given";
  }
  return std::nullopt;
}

// Whether every text of the element is given, in one attribute or the other.
template <typename R>
bool textsGiven(const std::vector<DescribedAttribute<R>>& attributes,
                const platform::xml::Element& element) {
  for (const DescribedAttribute<R>& a : attributes)
    if (a.alternative && !platform::xml::findAttribute(element, a.mapping.name) &&
        !platform::xml::findAttribute(element, *a.alternative))
      return false;
  return true;
}

std::vector<const platform::xml::Element*> pageElements(const platform::xml::Element& root) {
  std::vector<const platform::xml::Element*> out;
  for (const platform::xml::Node& node : root.children)
    if (const auto* page = std::get_if<platform::xml::Element>(&node.content);
        page && page->name == "Page")
      out.push_back(page);
  return out;
}

bool eachTextGiven(const platform::xml::Element& root) {
  return textsGiven(headerAttributes(), root) &&
         std::ranges::all_of(pageElements(root), [](const platform::xml::Element* page) {
           return textsGiven(pageAttributes(), *page);
         });
}

// The page's place and, where it has one, its name as messages show it:
// escaped, so that no byte of it acts on the terminal or ends the message.
std::string pageLabel(std::size_t index, const platform::xml::Element& page) {
  std::string label = "page " + std::to_string(index);
  std::optional<std::string> name;
  if (const platform::xml::Attribute* text = platform::xml::findAttribute(page, "Name"))
    name = text->value;
  else if (const platform::xml::Attribute* bytes = platform::xml::findAttribute(page, "NameBytes"))
    name = hexBytes(bytes->value);
  if (name && !name->empty())
    label += " (" + shownText(*name) + ")";
  return label;
}

// The first refused value of the document: the header's attributes, then
// each page's, the page named by its place and its Name.
std::optional<std::string> refusedValueIn(const platform::xml::Element& root) {
  if (auto refused = refusedValue(headerAttributes(), root))
    return refused;
  const std::vector<const platform::xml::Element*> pages = pageElements(root);
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (auto refused = refusedValue(pageAttributes(), *pages[i]))
      return pageLabel(i + 1, *pages[i]) + ": " + *refused;
  return std::nullopt;
}

// What the module file readers would refuse in a module of these pages:
// more pages than a file holds, and the refusals of classification.
std::optional<std::string> unreadableModule(const ModFile& module) {
  if (module.pages.size() > maxPages)
    return "a module file holds at most " + std::to_string(maxPages) + " pages, not " +
           std::to_string(module.pages.size());
  try {
    if (const auto plugin = classifyModule(module); !plugin)
      return plugin.error();
  } catch (const NutException& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

ElementMapping<Page> xpPage() { return {"Page", mappings(pageAttributes()), std::nullopt}; }

// What a page read from a description holds besides its attributes.
Page descriptionPage() {
  Page p;
  p.pageCustom = emptyCustom();
  return p;
}

// What a module read from a description holds besides its attributes.
ModFile descriptionModule() {
  ModFile m;
  m.customHeader = emptyCustom();
  m.original = true;
  m.appAutoUpdate = true;
  return m;
}

std::string cannotParse(std::string_view path) {
  return std::string(path) + ": cannot parse module description";
}

} // namespace

std::string pagePositionText(std::int64_t page) {
  for (const auto& [word, value] : positionWords)
    if (value == page)
      return std::string(word);
  return std::to_string(page);
}

const ElementMapping<ModFile>& xpModFile() {
  static const ElementMapping<ModFile> mapping{
      "ModFile", mappings(headerAttributes()),
      platform::xml::elementList(&ModFile::pages, xpPage(), descriptionPage())};
  return mapping;
}

std::expected<ModFile, std::string> decodeModFileDesc(std::string_view path,
                                                      std::string_view contents) {
  const auto root = platform::xml::parseDocument(contents);
  if (!root)
    return std::unexpected(cannotParse(path));
  const auto refused = [&](const std::string& what) {
    return std::unexpected(std::string(path) + ": " + what);
  };
  if (root->name == xpModFile().name) {
    if (const std::optional<std::string> value = refusedValueIn(*root))
      return refused(*value);
    if (!eachTextGiven(*root))
      return std::unexpected(cannotParse(path));
  }
  auto module = platform::xml::readElement(xpModFile(), *root, descriptionModule());
  if (!module)
    return std::unexpected(cannotParse(path));
  module->numPages = module->pages.size();
  if (const std::optional<std::string> wrong = unreadableModule(*module))
    return refused(*wrong);
  return module;
}

std::expected<ModFile, std::string> readModFileDesc(const std::string& path) {
  std::error_code error;
  // Only a regular file: a FIFO or device would block or never end.
  if (!std::filesystem::is_regular_file(path, error) || error)
    return std::unexpected(path + ": unable to read module file description file");
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > maxDescriptionSize)
    return std::unexpected(cannotParse(path));
  try {
    return decodeModFileDesc(path, common::readFileBytes(path));
  } catch (const common::IOFailure&) {
    return std::unexpected(cannotParse(path));
  }
}

} // namespace vornale::file::nut
