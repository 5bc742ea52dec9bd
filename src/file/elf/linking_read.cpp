/*
 * Builds an ELFObject from the bytes of one relocatable object and answers what its vendor
 * information says about pruning. The three public readers differ only in where the bytes and the
 * archive name come from; all end in readObject, which parses, qualifies section indices with the
 * unit and decodes the two vendor sections. Parse and decode failures come back as error strings.
 * prunableObject builds on recordedLanguage, which builds on vendorEntries, so missing data at the
 * lowest step ends as "not prunable".
 */
#include "file/elf/linking_read.hpp"

#include "common/file_io.hpp"
#include "file/elf/names.hpp"
#include "file/elf/vendor_info_read.hpp"

#include <filesystem>

namespace vornale::file::elf {

namespace {

// The decoded vendor section of the type: absent unless exactly one
// section has the type and it bears the expected name.
std::expected<std::optional<dwarf::VendorInfo>, std::string>
vendorSection(translator::clang::Endian endian, const SectionsByType& sections, ELFSectionType type,
              std::string_view name) {
  const auto of = sections.find(elfSectionTypeCode(type));
  // The size test stands before front(), so an empty list is never read. Two sections of the type
  // count like none: the result is absent, not an error.
  if (of == sections.end() || of->second.size() != 1 || of->second.front().second.sh_name != name)
    return std::nullopt;
  auto decoded = readVendorInfo(endian, of->second.front().second.sh_data);
  if (!decoded)
    return std::unexpected("failed to parse vendor info: " + decoded.error());
  return std::move(decoded->entries);
}

std::expected<ELFObject, std::string> readObject(const ObjectTarget& target, TUIndex index,
                                                 std::optional<std::string> archive,
                                                 const std::string& path, std::string_view bytes) {
  auto read = readELF(target.theArch, target.shadowRelID, std::move(archive), path, bytes);
  if (!read)
    return std::unexpected(read.error());
  auto c = wrapContents<SectionIndexPlus>(
      [index](const SectionIndex& i) {
        // Section 5 of the object with index 2 becomes {2, 5}, so equal section numbers of
        // different objects stay distinct in the link.
        return SectionIndexPlus{index, i};
      },
      std::move(*read));
  // Both decodes must come before ec_sectionsByType is moved into the result. When both fail, only
  // the error of the first is reported.
  auto info = vendorSection(target.endian, c.ec_sectionsByType, ELFSectionType::SHT_VENDOR_INFO,
                            vendorInfoName);
  auto config = vendorSection(target.endian, c.ec_sectionsByType,
                              ELFSectionType::SHT_VENDOR_CONFIG_INFO, vendorConfigName);
  if (!info)
    return std::unexpected(path + ": " + info.error());
  if (!config)
    return std::unexpected(path + ": " + config.error());
  // Fields are matched by position. Some neighbours share a type, such as the shadows and the
  // relocations, so a swapped pair would still compile. The {} is eo_defs_pruned.
  return ELFObject{index,
                   std::move(c.ec_origin),
                   path,
                   c.ec_header,
                   std::move(c.ec_strfun),
                   std::move(c.ec_sectionsByType),
                   std::move(c.ec_shadows),
                   std::move(c.ec_relocations),
                   std::move(c.ec_defs),
                   {},
                   std::move(c.ec_refs),
                   std::move(*info),
                   std::move(*config)};
}

} // namespace

std::expected<ELFObject, std::string> readObjectCode(const ObjectTarget& target, TUIndex index,
                                                     const std::string& path) {
  return decodeObjectCode(target, index, path, common::readFileBytes(path));
}

std::expected<ELFObject, std::string> decodeObjectCode(const ObjectTarget& target, TUIndex index,
                                                       const std::string& path,
                                                       std::string_view bytes) {
  return readObject(target, index, std::nullopt, path, bytes);
}

std::expected<ELFObject, std::string> extractObjectCode(const ObjectTarget& target, TUIndex index,
                                                        const std::string& archivePath,
                                                        const std::string& path,
                                                        std::string_view bytes) {
  // An archivePath of "lib/libm.a" is recorded as "libm.a"; the path argument is the member's name
  // and becomes eo_filepath.
  return readObject(target, index, std::filesystem::path(archivePath).filename().string(), path,
                    bytes);
}

Prunability prunableObject(bool noTreeShake, const ELFObject& object) {
  using L = dwarf::DW_LANG;
  const std::optional<L> language = recordedLanguage(object.eo_vendorInfo);
  // Stands before the flag test, so these objects are refused whatever noTreeShake says.
  if (!language || language->name() == L::DW_LANG_RPN)
    return {false, std::nullopt};
  // Assembler objects say exactly which fragments they keep, so they are
  // pruned even when tree shaking is off for everything else.
  if (noTreeShake && language->name() != L::DW_LANG_ASSEMBLY)
    return {false, std::nullopt};
  return {true, language};
}

const dwarf::VendorEntries* vendorEntries(const std::optional<dwarf::VendorInfo>& info,
                                          dwarf::DW_Tag tag) {
  if (!info)
    return nullptr;
  const auto found = info->find(tag);
  // The pointer leads into the caller's map and is valid only while that map lives and keeps the
  // entry.
  return found == info->end() ? nullptr : &found->second;
}

std::optional<dwarf::DW_LANG> recordedLanguage(const std::optional<dwarf::VendorInfo>& info) {
  const auto* roots = vendorEntries(info, dwarf::DW_Tag::DW_TAG_vendor_info_root);
  if (roots == nullptr || roots->size() != 1)
    return std::nullopt;
  // get_if gives null when the entry holds another kind of DIE, which then counts as no language.
  const auto* root = std::get_if<dwarf::DIE_InfoRoot>(&roots->begin()->second);
  return root == nullptr ? std::nullopt : root->_infoRoot_language;
}

} // namespace vornale::file::elf
