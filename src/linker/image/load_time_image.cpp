/*
 * Looks up a section's contents as relocated for one output format, and treats their absence as an
 * internal error naming format, section and file.
 */
#include "linker/image/load_time_image.hpp"

#include "common/enum.hpp"
#include "linker/core/placement_utilities.hpp"

#include <string>

namespace vornale::translator::linker {

const Bytes& relocatedContentsFor(OutputFormat format, const Section& section) {
  const auto entry = section.s_relocOutput.find(format);
  if (entry == section.s_relocOutput.end())
    common::internalError("no contents relocated for output format " +
                          std::string(common::enumName(format)) + " in section '" +
                          std::string(section.s_header.sh_name) + "' of " + section.s_filepath);
  // The reference points into the section, which must outlive it.
  return entry->second;
}

} // namespace vornale::translator::linker
