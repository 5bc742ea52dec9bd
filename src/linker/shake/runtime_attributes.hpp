#pragma once
// The runtime attributes of a link: which attribute values are active and
// why (the command line, the target, the built-in defaults, the printf and
// scanf classes that the kept code uses), the attributes and build settings
// that each object records in its vendor information, and the program-wide
// settings for the target's automatic libraries.

#include "common/clang/arch.hpp"
#include "common/options/internal.hpp"
#include "file/dwarf/die.hpp"
#include "linker/core/data.hpp"
#include "linker/inputs/link_inputs.hpp"
#include "linker/shake/tree_shake_tables.hpp"
#include "object/formatter.hpp"
#include "object/rt_attr.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// An active attribute value with the reason it is active.
using ActiveAttr = std::pair<RTAttr, RTReason>;
using ActiveList = std::vector<ActiveAttr>;
// For an attribute listed twice the later reason counts.
using ActiveMap = AttrMap<RTReason>;

ActiveMap activeMap(const ActiveList& list);

// The build settings of one object.
struct LibAttrs {
  std::optional<common::options::CodeModel> codeModel;
  std::optional<std::string> core;
  std::optional<common::options::DataModel> dataModel;
  std::optional<std::string> doubleSize;
  std::optional<std::string> longDoubleSize;
  std::optional<file::dwarf::DW_LANG> language;
  bool operator==(const LibAttrs&) const = default;
};

// Absent without runtime-attribute entries, without option settings in the
// configuration information, or when the first option-settings entry is of
// another kind. An archive is an internal error.
std::optional<LibAttrs> libattrs(const ObjectFile& input);
std::optional<LibAttrs> libattrs(const file::elf::ELFObject& object);

// The attributes named `key` of a runtime-attribute entry, in list order;
// nothing for an entry of another kind.
std::vector<RTAttr> attributesNamed(std::string_view key,
                                    const file::dwarf::XDIE<std::uint64_t>& entry);

// The object's attributes that the active list holds, with their reasons,
// entry after entry (each entry's in attribute order); absent when there is
// none. An entry of another kind under the runtime-attribute tag is an
// internal error.
std::optional<ActiveList> activeAttr(const ActiveList& active, const file::elf::ELFObject& object);

// The object's "stubs" = "semi_hosted" attributes; absent when it has none.
std::optional<std::vector<RTAttr>>
semiHosted(const std::optional<file::dwarf::VendorInfo>& vendorInfo);

// The active attributes given on the command line (each "rtattr" pair, then
// "initialize" = "large" with the flag) and the built-in defaults of the
// target; a board support in use with a start-up value gives the start-up
// attribute, except for the Amiga.
struct ActiveRuntimeAttributes {
  ActiveList commandLine;
  ActiveList defaults;
};
ActiveRuntimeAttributes
activeRuntimeAttributes(const std::vector<std::pair<std::string, std::string>>& rtattrs,
                        bool initializeLargeData, common::options::Target target, clang::Arch arch,
                        const std::optional<BoardSupport>& boardSupport = std::nullopt);

// The printf and scanf classes of the formatters that the kept code uses:
// the most capable of each group, or the defaults "reduced" and "nofloat".
struct FormatInspection {
  Formatter printfClass;
  RTReason printfReason;
  Formatter scanfClass;
  RTReason scanfReason;
  bool operator==(const FormatInspection&) const = default;
};
FormatInspection formatInspection(const std::set<Formatter>& used);
FormatInspection formatInspection(const NameMap<std::vector<Formatter>>& formatterUse);
// The pairs ("printf" = class value, reason) and ("scanf" = ...).
ActiveList formatActive(const FormatInspection& inspection);

// The first list followed by the second, each pair only at its first
// occurrence.
ActiveList mergeActive(const ActiveList& first, const ActiveList& second);

// The settings handed to the target's choice of automatic libraries, each
// from the first object (archives skipped) whose build settings have it.
struct ProgramSettings {
  std::optional<common::options::CodeModel> codeModel;
  std::optional<std::string> core;
  std::optional<std::string> doubleSize;
  std::optional<common::options::DataModel> dataModel;
  bool operator==(const ProgramSettings&) const = default;
};
ProgramSettings programSettings(const std::vector<ObjectFile>& objects);

} // namespace vornale::translator::linker
