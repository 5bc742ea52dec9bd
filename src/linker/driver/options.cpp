/*
 * Builds the help texts, the format reader and the per-architecture choice of size options that
 * the option templates in the header draw on. Help and reader are both made from the caller's
 * format list through common::show, so the names a user reads are the names the reader is given.
 * The instantiations at the end are the definitions that the header's extern template declarations
 * refer to.
 */
#include "linker/driver/options.hpp"

#include "common/show.hpp"
#include "common/util.hpp"
#include "platform/scheme/scheme.hpp"

namespace vornale::translator::linker {

namespace {

std::string quotedNames(const std::vector<OutputFormat>& formats) {
  std::vector<std::string> names;
  for (OutputFormat f : formats)
    names.push_back(common::tickify(common::show(f)));
  return common::intercalateCommaOr(names);
}

// A list of one gives "Format, only accepted argument is 'MOD2'"; any other length takes the "one
// of" wording. linkOptions adds a format entry only when its list is not empty.
std::string formatChoice(const std::vector<OutputFormat>& formats) {
  return (formats.size() == 1 ? "Format, only accepted argument is " : "Format, one of ") +
         quotedNames(formats);
}

} // namespace

std::string listFileHelp() {
  return "Generate a list file, named like the module file with extension '.lst'";
}

// The limits come from the Scheme platform's own constants, so the text follows when they change.
// Shifting right by 20 divides bytes by 1048576 and rounds down: 268435456 would read as 256 MiB.
std::string memoriesExpressionHelp() {
  return "Expression that extracts the list of memory descriptions from the .scm file, defaults "
         "to 'memories'; the .scm file may use Scheme's pure procedures (numbers, lists, strings, "
         "characters, symbols, vectors, define, lambda, let, map, ...) but no files, programs, "
         "mutation or exit, and runs within " +
         std::to_string(platform::scheme::timeLimitSeconds) + " seconds and " +
         std::to_string(platform::scheme::allocationLimitBytes >> 20) + " MiB";
}

std::string outputFormatHelp(const std::vector<OutputFormat>& formats,
                             const std::optional<OutputFormat>& defaultFormat) {
  std::string help = formatChoice(formats);
  // The default is only mentioned here; no field is set from it, so a parse without the option
  // leaves the format unset.
  if (defaultFormat)
    help += ", defaults to " + common::tickify(common::show(*defaultFormat));
  return help + " (in addition to the ELF/DWARF output)";
}

std::string extraOutputFormatsHelp(const std::vector<OutputFormat>& formats) {
  return formatChoice(formats);
}

common::cli::Reader<OutputFormat> outputFormatReader(const std::vector<OutputFormat>& formats) {
  std::vector<std::pair<std::string, OutputFormat>> keywords;
  for (OutputFormat f : formats)
    keywords.emplace_back(common::show(f), f);
  return common::keywordReader(keywords);
}

namespace options_detail {

// The order given here is the order in the help listing, as archSizeOptions walks the list from
// front to back. An architecture without a case of its own gets the stack and heap sizes.
std::vector<SizeOption> sizeOptionsOf(clang::Arch arch) {
  switch (arch) {
  case clang::Arch::ArchNut: return {};
  case clang::Arch::Arch6502: return {SizeOption::CStack, SizeOption::Stack, SizeOption::Heap};
  case clang::Arch::ArchM68K: return {SizeOption::SStack, SizeOption::Stack, SizeOption::Heap};
  default: return {SizeOption::Stack, SizeOption::Heap};
  }
}

} // namespace options_detail

template std::vector<OptionEntry<target::nut::CPU>>
linkOptions<target::nut::CPU>(const common::ToolArch& tool,
                              const std::vector<OutputFormat>& formats,
                              const std::optional<OutputFormat>& defaultFormat,
                              const std::vector<OutputFormat>& extraFormats);
template std::vector<OptionEntry<target::nut::CPU>>
linkerOptions<target::nut::CPU>(const common::ToolArch& tool,
                                const std::vector<OutputFormat>& formats,
                                const std::optional<OutputFormat>& defaultFormat,
                                const std::vector<OutputFormat>& extraFormats);

} // namespace vornale::translator::linker
