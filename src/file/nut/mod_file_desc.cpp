#include "file/nut/mod_file.hpp"

#include "common/io_failure.hpp"
#include "common/read_integer.hpp"

#include <array>
#include <filesystem>
#include <limits>
#include <system_error>

namespace vornale::file::nut {

namespace {

using platform::xml::attribute;
using platform::xml::ElementMapping;
using platform::xml::optionalAttribute;
using platform::xml::text;
using platform::xml::ValueMapping;

// Far above any description of 255 pages; a larger file is no description.
constexpr std::uintmax_t maxDescriptionSize = 16 << 20;

ValueMapping<std::string> nonEmptyText() {
  return {
      [](const std::string& s) { return s; },
      [](std::string_view s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); }};
}

ValueMapping<std::int64_t> integer() {
  return {[](std::int64_t n) { return std::to_string(n); },
          [](std::string_view s) { return common::readInteger(s); }};
}

ValueMapping<std::uint64_t> unsignedInteger() {
  return {[](std::uint64_t n) { return std::to_string(n); },
          [](std::string_view s) -> std::optional<std::uint64_t> {
            const auto n = common::readInteger(s);
            if (!n || *n < 0)
              return std::nullopt;
            return static_cast<std::uint64_t>(*n);
          }};
}

ValueMapping<bool> flag() {
  return {[](bool b) { return std::string(b ? "1" : "0"); },
          [](std::string_view s) -> std::optional<bool> {
            const auto n = common::readInteger(s);
            if (!n || (*n != 0 && *n != 1))
              return std::nullopt;
            return *n == 1;
          }};
}

// The value's code in decimal; a code outside the enumeration is refused.
template <common::Enumeration E> ValueMapping<E> code() {
  return {[](E e) { return std::to_string(common::fromEnum(e)); },
          [](std::string_view s) -> std::optional<E> {
            const auto n = common::readInteger(s);
            if (!n || *n < 0 || *n >= common::enumCount<E>())
              return std::nullopt;
            return common::toEnum<E>(*n);
          }};
}

constexpr std::array<std::pair<std::string_view, std::int64_t>, 5> positionWords = {{
    {"Any", 0x1F},
    {"Lower", 0x2F},
    {"Upper", 0x3F},
    {"Even", 0x4F},
    {"Odd", 0x5F},
}};

// The placement codes as their words, every other position as a number.
ValueMapping<std::int64_t> position() {
  return {[](std::int64_t n) {
            for (const auto& [word, value] : positionWords)
              if (value == n)
                return std::string(word);
            return std::to_string(n);
          },
          [](std::string_view s) {
            for (const auto& [word, value] : positionWords)
              if (word == s)
                return std::optional<std::int64_t>(value);
            return common::readInteger(s);
          }};
}

ElementMapping<Page> xpPage() {
  return {"Page",
          {
              attribute("Name", &Page::pageName, nonEmptyText()),
              attribute("Identity", &Page::identity, text()),
              attribute("Page", &Page::page, position()),
              attribute("PageGroup", &Page::pageGroup, integer()),
              attribute("Bank", &Page::bank, integer()),
              attribute("BankGroup", &Page::bankGroup, integer()),
              attribute("RAM", &Page::ram, flag()),
              attribute("WriteProtect", &Page::writeProtect, flag()),
              attribute("FAT", &Page::fat, flag()),
          },
          std::nullopt};
}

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
      "ModFile",
      {
          attribute("FileFormat", &ModFile::fileformat, text()),
          attribute("Title", &ModFile::title, text()),
          attribute("Version", &ModFile::version, text()),
          attribute("PartNumber", &ModFile::partNumber, text()),
          attribute("Author", &ModFile::author, text()),
          attribute("Copyright", &ModFile::copyright, text()),
          attribute("License", &ModFile::license, text()),
          attribute("Comments", &ModFile::comments, text()),
          attribute("Category", &ModFile::category, code<Category>()),
          attribute("Hardware", &ModFile::hardware, code<Hardware>()),
          optionalAttribute("MemoryModules", &ModFile::memModules, unsignedInteger()),
          optionalAttribute("XMemoryModules", &ModFile::xmemModules, unsignedInteger()),
      },
      platform::xml::elementList(&ModFile::pages, xpPage(), descriptionPage())};
  return mapping;
}

std::expected<ModFile, std::string> decodeModFileDesc(std::string_view path,
                                                      std::string_view contents) {
  const auto root = platform::xml::parseDocument(contents);
  if (!root)
    return std::unexpected(cannotParse(path));
  auto module = platform::xml::readElement(xpModFile(), *root, descriptionModule());
  if (!module)
    return std::unexpected(cannotParse(path));
  module->numPages = module->pages.size();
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
