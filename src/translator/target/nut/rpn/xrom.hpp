#pragma once
// XROM export descriptions: what a module exports to the programs that call
// its functions by XROM number, keyed by function name and implementation
// language.

#include "common/enum.hpp"
#include "common/file_io.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::target::nut::rpn {

// The implementation language of an XROM function: a keystroke program or
// Nut machine code. Ordered as declared.
enum class Language : std::uint8_t { RPN, MCODE };

// How a function is reached. The first alternative bears the choice's own
// name, `XROMEntry`, in the design: a function called by the XROM numbers
// (i, j), module and function number.
struct PrimaryXROM {
  std::uint8_t i = 0;
  std::uint8_t j = 0;
  friend auto operator<=>(const PrimaryXROM&, const PrimaryXROM&) = default;
};
// A secondary function of a module: the module number i, the launcher
// function j, the index k within its table, the secondary function number
// idx and the bank holding it.
struct SecondaryXROM {
  std::uint8_t i = 0;
  std::uint8_t j = 0;
  std::uint8_t k = 0;
  std::uint16_t idx = 0;
  std::int64_t bank = 0;
  friend auto operator<=>(const SecondaryXROM&, const SecondaryXROM&) = default;
};
// A function of the module being built, known by name only.
struct XROMLocalEntry {
  friend auto operator<=>(const XROMLocalEntry&, const XROMLocalEntry&) = default;
};
using XROMEntry = std::variant<PrimaryXROM, SecondaryXROM, XROMLocalEntry>;

// The numbers (i, j) of a primary or secondary entry; a local entry has
// none (an internal error).
std::pair<std::uint8_t, std::uint8_t> ij(const XROMEntry& entry);
// The secondary function number of a secondary entry; any other kind is an
// internal error.
std::uint16_t secondaryIdx(const XROMEntry& entry);

// Key: (function name, language), ordered by name code point by code point
// (the byte order of UTF-8), then RPN before MCODE. Value: (the function's
// address, kept in memory only, and how it is reached).
using XROMKey = std::pair<std::string, Language>;
using XROMValue = std::pair<std::uint64_t, XROMEntry>;
using XROMEntries = std::map<XROMKey, XROMValue>;

struct XROMDef {
  std::string title;
  XROMEntries entries;
  friend bool operator==(const XROMDef&, const XROMDef&) = default;
};

// ---------------------------------------------------------------------------
// The export file (".modexport"): an XML document whose element XROM
// ("Title") holds one pair per function, a Key ("Label", "Kind") followed by
// an Entry ("i", "j") or a Secondary ("i", "j", "k", "idx", "bank"). The
// addresses are not written; a file read gives every function address 0.
// A label that XML cannot carry (an RPN label holding a calculator code 0
// to 31) is written as "QuotedLabel", the text literal that the summaries
// show ("\SOHA"), and read back from it; a title that XML cannot carry is
// written in the same readable form, each character XML cannot carry as
// its escape.

// The description in the first of `dirs` that holds a file `name`:
// "unable to read XROM export file description file \"NAME\"" when none
// does (a relative NAME followed by " (searched \"DIR\", ...)" with `dirs`
// in order), "cannot parse XROM export file \"PATH\"" when the file found is no
// description (not XML, another document element, a malformed pair, a
// number outside its range).
std::expected<XROMDef, std::string> readXROM(const std::vector<std::string>& dirs,
                                             std::string_view name);

// The description in `contents`, read from the file at `path`.
std::expected<XROMDef, std::string> decodeXROM(std::string_view path, std::string_view contents);

// Stages the description as the new file at `path` in `outputs`, which
// replaces the file when it is committed; without `outputs`, the file is
// replaced at once. A failed write is the message "cannot write XROM export
// file \"PATH\": " and the reason; nothing is staged then. A local entry has
// no file form: an internal error.
std::expected<void, std::string> writeXROM(common::StagedFiles& outputs, const std::string& path,
                                           const XROMDef& def);
std::expected<void, std::string> writeXROM(const std::string& path, const XROMDef& def);

} // namespace vornale::translator::target::nut::rpn

template <> struct vornale::common::EnumInfo<vornale::translator::target::nut::rpn::Language> {
  static constexpr std::string_view typeName = "Language";
  static constexpr std::array<std::string_view, 2> names = {"RPN", "MCODE"};
};
