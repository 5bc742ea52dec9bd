#pragma once
// The vendor debugging-information entries that the object writer writes
// into its vendor information sections and that the linker's data model
// reads: the tag codes the linker looks up, the entry kinds, and the decoded
// vendor information of an object (entries grouped by tag code, each group
// keyed by the entry's offset). Their owning modules take them over; fields
// are those of the full records, in their order.

#include "common/options/internal.hpp"
#include "common/options/qualifier.hpp"
#include "file/dwarf/tag.hpp"
#include "file/elf/data.hpp"
#include "translator/rt_attr.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

inline constexpr std::int64_t DW_TAG_fragment = 0x5051;
inline constexpr std::int64_t DW_TAG_option_settings = 0x5055;

// The formatted input and output library variants that a program needs.
enum class Formatter : std::uint8_t {
  PrintReduced,
  PrintMedium,
  PrintNoFloat,
  PrintFloat,
  ReadMedium,
  ReadNoFloat,
  ReadFloat
};

// The root of both vendor information sections.
struct DIE_InfoRoot {
  std::optional<DW_LANG> _infoRoot_language;
};

// The offsets of the object's line programs.
struct DIE_FragmentLineProgram {
  std::optional<std::vector<std::uint64_t>> _flp_offsets;
};

// The parent of the fragment entries; it has no attributes.
struct DIE_Fragments {};

// The entry of one section fragment.
struct DIE_Fragment {
  std::optional<elf::SectionIndex> _fs_section;
  std::optional<std::uint64_t> _fs_offset;
  std::optional<std::uint64_t> _fs_align;
  std::optional<bool> _fs_root;
  std::optional<bool> _fs_reorder;
  std::optional<bool> _fs_noinit;
  std::optional<common::options::Qualifier> _fs_qualifier;
};

// The option settings an object was built with.
struct DIE_OptionSettings {
  std::optional<common::options::DataModel> _optsetting_dataModel;
  std::optional<common::options::CodeModel> _optsetting_codeModel;
  std::optional<std::string> _optsetting_core;
  std::optional<common::options::Target> _optsetting_target;
  std::optional<std::vector<common::options::Qualifier>> _optsetting_enabled_qualifiers;
};

// The runtime attributes an object declares.
struct DIE_RTAttributes {
  std::optional<std::vector<translator::RTAttr>> _rt_attr;
};

// The formatters the object uses, by name.
struct DIE_FormattersUsed {
  std::optional<std::vector<std::pair<std::string, Formatter>>> _formattersUsed;
};

// The names of the symbols the object requires.
struct DIE_Requires {
  std::optional<std::vector<std::string>> _rt_requires;
};

// The entry that stands for no entry.
struct DIE_NoDIE {};

using XDIE =
    std::variant<DIE_NoDIE, DIE_InfoRoot, DIE_FragmentLineProgram, DIE_Fragments, DIE_Fragment,
                 DIE_RTAttributes, DIE_FormattersUsed, DIE_OptionSettings, DIE_Requires>;

// Decoded vendor information: tag code to (entry offset to entry).
using VendorInfo = std::map<std::int64_t, std::map<std::int64_t, XDIE>>;

} // namespace vornale::file::dwarf
