#pragma once
// What the module tool's roads share: the extension of a file name, the
// split of the input files by extension, and the fatal errors through
// which the tool reports a wrong set of inputs or a road's messages.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::tools::pendra {

inline constexpr std::string_view mod1Ext = ".mod";
inline constexpr std::string_view mod2Ext = ".mod2";
inline constexpr std::string_view romExt = ".rom";

// From the last dot of the last path component on, the dot included;
// empty when that component has no dot.
std::string fileExtension(std::string_view path);

// The path with fileExtension removed.
std::string dropExtension(std::string_view path);

// The last path component.
std::string baseName(std::string_view path);

// (the paths whose extension equals `extension` without regard to case,
// the others), both in input order.
std::pair<std::vector<std::string>, std::vector<std::string>>
partitionByExtension(std::string_view extension, const std::vector<std::string>& paths);

// "either give a single .mod file for exporting meta data, ..."
std::string usageText();

[[noreturn]] void usageError();
[[noreturn]] void fatalMessage(std::string message);
// The messages, one per line, as one fatal error.
[[noreturn]] void fatalMessageLines(const std::vector<std::string>& messages);

// "unexpected extra files: " and the paths joined by single blanks.
[[noreturn]] void extraFilesError(const std::vector<std::string>& leftovers);

// "module wants P, but you specified R .rom files".
[[noreturn]] void pageCountMismatch(std::size_t pageEntries, std::size_t romFiles);

// An output whose path names a file that holds something else, and what
// the user can do about it.
struct DifferingOutput {
  std::string path;
  std::string remedy;
};

// One line for each: "output file `PATH' would overwrite a different file
// of that name: REMEDY".
[[noreturn]] void differingOutputsError(const std::vector<DifferingOutput>& outputs);

} // namespace vornale::tools::pendra
