#include "file/nut/mod_file.hpp"

#include "common/io_failure.hpp"
#include "common/read_integer.hpp"
#include "file/nut/nut_exception.hpp"

#include <array>
#include <filesystem>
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
ValueForm<std::string> fieldText(std::size_t width, bool nonEmpty = false) {
  return {{[](const std::string& s) { return s; },
           [width, nonEmpty](std::string_view s) {
             return s.size() > width || (nonEmpty && s.empty()) ? std::nullopt
                                                                : std::optional<std::string>(s);
           }},
          "a text of " + std::string(nonEmpty ? "1 to " : "at most ") + std::to_string(width) +
              " bytes"};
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
  return {{[](std::int64_t n) {
             for (const auto& [word, value] : positionWords)
               if (value == n)
                 return std::string(word);
             return std::to_string(n);
           },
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

// An attribute of the element that maps R, and what it takes.
template <typename R> struct DescribedAttribute {
  AttributeMapping<R> mapping;
  std::string takes;
};

template <typename R, typename V>
DescribedAttribute<R> described(std::string name, V R::*field, ValueForm<V> form,
                                bool required = true) {
  return {attribute(std::move(name), field, std::move(form.mapping), required),
          std::move(form.takes)};
}

template <typename R>
std::vector<AttributeMapping<R>> mappings(const std::vector<DescribedAttribute<R>>& attributes) {
  std::vector<AttributeMapping<R>> out;
  for (const DescribedAttribute<R>& a : attributes)
    out.push_back(a.mapping);
  return out;
}

const std::vector<DescribedAttribute<ModFile>>& headerAttributes() {
  static const std::vector<DescribedAttribute<ModFile>> attributes = {
      described("FileFormat", &ModFile::fileformat, fileFormat()),
      described("Title", &ModFile::title, fieldText(titleWidth)),
      described("Version", &ModFile::version, fieldText(versionWidth)),
      described("PartNumber", &ModFile::partNumber, fieldText(partNumberWidth)),
      described("Author", &ModFile::author, fieldText(authorWidth)),
      described("Copyright", &ModFile::copyright, fieldText(copyrightWidth)),
      described("License", &ModFile::license, fieldText(licenseWidth)),
      described("Comments", &ModFile::comments, fieldText(commentsWidth)),
      described("Category", &ModFile::category, code<Category>()),
      described("Hardware", &ModFile::hardware, code<Hardware>()),
      described("MemoryModules", &ModFile::memModules, number<std::uint64_t>(0, byteMax), false),
      described("XMemoryModules", &ModFile::xmemModules, number<std::uint64_t>(0, byteMax), false),
  };
  return attributes;
}

const std::vector<DescribedAttribute<Page>>& pageAttributes() {
  static const std::vector<DescribedAttribute<Page>> attributes = {
      described("Name", &Page::pageName, fieldText(pageNameWidth, true)),
      described("Identity", &Page::identity, fieldText(identityWidth)),
      described("Page", &Page::page, position()),
      described("PageGroup", &Page::pageGroup, number<std::int64_t>(0, byteMax)),
      described("Bank", &Page::bank, number<std::int64_t>(0, byteMax)),
      described("BankGroup", &Page::bankGroup, number<std::int64_t>(0, byteMax)),
      described("RAM", &Page::ram, flag()),
      described("WriteProtect", &Page::writeProtect, flag()),
      described("FAT", &Page::fat, flag()),
  };
  return attributes;
}

// "NAME is "TEXT", not WHAT IT TAKES" for the first attribute of `element`,
// in table order, whose value its attribute refuses.
template <typename R>
std::optional<std::string> refusedValue(const std::vector<DescribedAttribute<R>>& attributes,
                                        const platform::xml::Element& element) {
  R scratch{};
  for (const DescribedAttribute<R>& a : attributes) {
    const platform::xml::Attribute* at = platform::xml::findAttribute(element, a.mapping.name);
    if (at && !a.mapping.read(scratch, at->value))
      return a.mapping.name + " is \"" + at->value + "\", not " + a.takes;
  }
  return std::nullopt;
}

// The first refused value of the document: the header's attributes, then
// each page's, the page named by its place and its Name.
std::optional<std::string> refusedValueIn(const platform::xml::Element& root) {
  if (auto refused = refusedValue(headerAttributes(), root))
    return refused;
  std::size_t index = 0;
  for (const platform::xml::Node& node : root.children) {
    const auto* page = std::get_if<platform::xml::Element>(&node.content);
    if (!page || page->name != "Page")
      continue;
    ++index;
    if (auto refused = refusedValue(pageAttributes(), *page)) {
      std::string label = "page " + std::to_string(index);
      const platform::xml::Attribute* name = platform::xml::findAttribute(*page, "Name");
      if (name && !name->value.empty())
        label += " (" + name->value + ")";
      return label + ": " + *refused;
    }
  }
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
  if (root->name == xpModFile().name)
    if (const std::optional<std::string> value = refusedValueIn(*root))
      return refused(*value);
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
