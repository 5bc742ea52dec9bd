#pragma once
// The part of the vendor debugging-information entries that the linker's data
// model reads: the tag codes it looks up, the section-fragment and
// option-settings entries, and the decoded vendor information of an object
// (entries grouped by tag code, each group keyed by the entry's offset).
// Their owning modules take them over; fields are those of the full records,
// in their order.

#include "common/options/internal.hpp"
#include "common/options/qualifier.hpp"
#include "file/elf/data.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

inline constexpr std::int64_t DW_TAG_fragment = 0x5051;
inline constexpr std::int64_t DW_TAG_option_settings = 0x5055;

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

// The entry that stands for no entry.
struct DIE_NoDIE {};

using XDIE = std::variant<DIE_NoDIE, DIE_Fragment, DIE_OptionSettings>;

// Decoded vendor information: tag code to (entry offset to entry).
using VendorInfo = std::map<std::int64_t, std::map<std::int64_t, XDIE>>;

} // namespace vornale::file::dwarf
