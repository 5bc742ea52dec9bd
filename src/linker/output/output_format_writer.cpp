/*
 * Holds the parts of the image writer that do not depend on the target: the overlap test, the
 * message texts and the naming of per-memory files. The templates in the header call these while
 * they check a layout, and nothing here touches the disk.
 */
#include "linker/output/output_format_writer.hpp"

#include "common/show.hpp"
#include "common/top_level.hpp"
#include "common/util.hpp"
#include "linker/output/default_output_plan.hpp"

#include <tuple>

namespace vornale::translator::linker {

std::string describeMemory(const std::string& name, AddressRange range,
                           const std::optional<MemoryId>& placementParent,
                           const std::vector<Placement>& placementGroups) {
  // The tuple prints its range in decimal, so 0x1000 to 0x1fff reads (4096,8191).
  return "'" + name + "' range " +
         common::show(std::tuple{range, placementParent, placementGroups});
}

bool rangesOverlap(AddressRange a, AddressRange b) {
  // An empty range needs its own test: 0x1800 to 0x17ff would pass both comparisons below against
  // 0x1000 to 0x1fff.
  const auto empty = [](AddressRange r) { return r.second + 1 == r.first; };
  return !empty(a) && !empty(b) && b.first <= a.second && b.second >= a.first;
}

std::string overlappingMemoriesError(common::options::OutputFormat format,
                                     const std::vector<std::string>& pairs) {
  return "overlapping memory ranges not possible in " + std::string(common::enumName(format)) +
         " output: " + common::intercalateCommaAnd(pairs);
}

std::string multipleProgramAreasError(common::options::OutputFormat format) {
  return "multiple program areas not allowed in " + std::string(common::enumName(format)) +
         " output, if you want multiple output files use --raw-multiple-memories";
}

std::string memoryFileName(const std::string& outputPath, std::size_t number,
                           const std::string& memoryName) {
  if (number == 1)
    return outputPath;
  const std::size_t slash = outputPath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = outputPath.rfind('.');
  // A dot before the base name belongs to a directory, as in "dir.v1/prog", and starts no
  // extension.
  const std::string extension =
      dot == std::string::npos || dot < nameStart ? std::string() : outputPath.substr(dot);
  return replaceExtension(outputPath.substr(0, nameStart) + memoryName + extension, ".raw");
}

std::expected<std::vector<std::string>, std::string>
memoryFileNames(const std::string& outputPath, const std::vector<std::string>& memoryNames) {
  std::vector<std::string> files;
  for (std::size_t n = 1; n <= memoryNames.size(); ++n) {
    const std::string& name = memoryNames[n - 1];
    // The first memory is exempt because its file is the output path itself. The explicit length 2
    // keeps the NUL in the set of refused characters.
    if (n > 1 && (name.empty() || name == "." || name == ".." ||
                  name.find_first_of(std::string_view("/\0", 2)) != std::string::npos))
      return std::unexpected("memory name '" + name + "' cannot be used as a file name");
    std::string file = memoryFileName(outputPath, n, name);
    // The output path is in the list too, so a second memory named "p" collides with "out/p.raw".
    for (const std::string& earlier : files)
      if (common::namesOneFile(earlier, file))
        return std::unexpected("per-memory output files collide: " + file);
    files.push_back(std::move(file));
  }
  return files;
}

} // namespace vornale::translator::linker
