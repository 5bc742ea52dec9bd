#pragma once
// The rules of the data-initialisation table: how a target encodes one entry
// for the data model of a link, which sections it always copies, and the
// context (data model, enabled qualifiers) that the objects of a link record.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/options/internal.hpp"
#include "common/options/qualifier.hpp"
#include "file/elf/linking_read.hpp"
#include "object/relocation.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

using common::options::DataModel;

// Writes a value with a size in bytes in the target's encoding.
using PartWriter = std::function<common::Bytes(common::StorageSize, std::uint64_t)>;

struct InitializeSections {
  std::uint64_t tableAlignment;
  // The bytes of one entry for a length, in front of whatever follows it.
  std::function<common::Bytes(DataModel, std::uint64_t)> initializerEntry;
  // The size of one entry: the sum of the sizes of its parts.
  std::function<std::uint64_t(DataModel)> initializerEntrySize;
  std::function<RelocationDesc(DataModel)> initializerRelocation;
  std::function<bool(const std::string&)> alwaysCopyInitializeSection;
};

// The address written in place of each address of an entry.
inline constexpr std::uint64_t newInitializeSections_addressHolder = 0;

// Entries of two addresses and a length, in that order; no section always
// copied.
InitializeSections newInitializeSectionsWith(PartWriter partWriter, std::uint64_t alignment,
                                             std::function<std::uint64_t(DataModel)> addressSize,
                                             std::function<std::uint64_t(DataModel)> lengthSize,
                                             std::function<RelocationDesc(DataModel)> relocation);

// The same from a target's assembler configuration, of which only its part
// writer (which appends one part to a byte builder) is used.
template <typename Configuration>
InitializeSections newInitializeSections(const Configuration& configuration,
                                         std::uint64_t alignment,
                                         std::function<std::uint64_t(DataModel)> addressSize,
                                         std::function<std::uint64_t(DataModel)> lengthSize,
                                         std::function<RelocationDesc(DataModel)> relocation) {
  return newInitializeSectionsWith(
      [write = configuration.partWriter](common::StorageSize size, std::uint64_t value) {
        common::ByteBuilder part;
        write(part, size, value);
        return part.bytes();
      },
      alignment, std::move(addressSize), std::move(lengthSize), std::move(relocation));
}

struct InitializeSectionsContext {
  std::optional<DataModel> ctxDataModel;
  std::optional<std::vector<common::options::Qualifier>> ctxEnabledQualifiers;
  bool operator==(const InitializeSectionsContext&) const = default;
};

inline const InitializeSectionsContext emptyInitializeSectionsContext{};

// The first data model present; the first's qualifiers (repeats dropped)
// followed by the second's as they are.
InitializeSectionsContext joinInitializeSectionsContext(const InitializeSectionsContext& first,
                                                        const InitializeSectionsContext& second);

// The joined context of the objects of a link, in link order: objects without
// option settings count for nothing. Vendor configuration information that
// holds something else than option settings is an error naming the object.
std::expected<InitializeSectionsContext, std::string>
linkInitializeSectionsContext(const std::vector<file::elf::ELFObject>& objects);

// Raised when the table is needed and no object recorded its data model.
[[noreturn]] void noCompilerConfigError();

} // namespace vornale::translator::linker
