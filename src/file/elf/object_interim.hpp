#pragma once
// The part of the linker's record of one relocatable object that the
// linker's data model reads. Its owning module takes it over.

#include "file/dwarf/die.hpp"
#include "file/elf/data.hpp"

#include <optional>
#include <string>

namespace vornale::file::elf {

// One relocatable object of a link: its position among the inputs, the
// archive it came from, its path (for messages) and the decoded vendor
// information sections.
struct ELFObject {
  TUIndex eo_tuIndex;
  std::optional<std::string> eo_archive;
  std::string eo_filepath;
  std::optional<dwarf::VendorInfo> eo_vendorInfo;
  std::optional<dwarf::VendorInfo> eo_vendorConfigInfo;
};

} // namespace vornale::file::elf
