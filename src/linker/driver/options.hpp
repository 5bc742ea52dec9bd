#pragma once
// The linker's own command-line options, for one target: the list file,
// the rules-file expression, root and start symbols, section
// initialisation, the placement switches, the C start-up, the output
// formats and the stack and heap sizes of the target's architecture.

#include "common/options.hpp"
#include "common/options/builders.hpp"
#include "object/nut/options.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

using common::OptionEntry;
using common::options::OutputFormat;

// The help of -l, which says what the list file is named.
std::string listFileHelp();

// The help text of --memories-expression, which also says what the rules
// file may use.
std::string memoriesExpressionHelp();

// The help texts of --output-format and --extra-output-formats.
std::string outputFormatHelp(const std::vector<OutputFormat>& formats,
                             const std::optional<OutputFormat>& defaultFormat);
std::string extraOutputFormatsHelp(const std::vector<OutputFormat>& formats);

// Reads the name of one of `formats`, letter case ignored.
common::cli::Reader<OutputFormat> outputFormatReader(const std::vector<OutputFormat>& formats);

template <typename Core>
OptionEntry<Core> outputFormatOption(const std::vector<OutputFormat>& formats,
                                     const std::optional<OutputFormat>& defaultFormat) {
  return common::options::appopt<common::options::Options<Core>, OutputFormat>(
      [](OutputFormat format, common::options::Options<Core> o) {
        o._optOutputFormat = format;
        return o;
      },
      common::cli::option(outputFormatReader(formats),
                          {.longName = "output-format",
                           .metavar = "FORMAT",
                           .help = outputFormatHelp(formats, defaultFormat)}));
}

template <typename Core>
OptionEntry<Core> extraOutputFormatsOption(const std::vector<OutputFormat>& formats) {
  return common::appendingEntry<Core>(
      common::cli::option(outputFormatReader(formats), {.longName = "extra-output-formats",
                                                        .metavar = "FORMAT",
                                                        .help = extraOutputFormatsHelp(formats)}),
      common::options::optExtraOutputFormats);
}

namespace options_detail {
enum class SizeOption : std::uint8_t { CStack, SStack, Stack, Heap };
std::vector<SizeOption> sizeOptionsOf(clang::Arch arch);
} // namespace options_detail

// The stack and heap size options of an architecture (none for the Nut).
template <typename Core> std::vector<OptionEntry<Core>> archSizeOptions(clang::Arch arch) {
  using O = common::options::Options<Core>;
  using options_detail::SizeOption;
  const auto size = [](std::string name, std::string help, auto field) {
    return common::options::appopt<O, std::uint64_t>(
        [field](std::uint64_t value, O o) {
          return field.replace(std::optional<std::uint64_t>(value), std::move(o));
        },
        common::cli::option(
            common::naturalNumber64Reader(),
            {.longName = std::move(name), .metavar = "SIZE", .help = std::move(help)}));
  };
  std::vector<OptionEntry<Core>> out;
  for (SizeOption option : options_detail::sizeOptionsOf(arch)) {
    switch (option) {
    case SizeOption::CStack:
      out.push_back(size("cstack-size",
                         "C stack size override (overrides size defined in the .scm file)",
                         common::options::optCStackSize));
      break;
    case SizeOption::SStack:
      out.push_back(size("sstack-size",
                         "Supervisor stack size override (overrides size defined in the .scm file)",
                         common::options::optSStackSize));
      break;
    case SizeOption::Stack:
      out.push_back(size("stack-size",
                         "Stack size override (overrides size defined in the .scm file)",
                         common::options::optStackSize));
      break;
    case SizeOption::Heap:
      out.push_back(size("heap-size", "Heap size override (size normally defined in the .scm file)",
                         common::options::optHeapSize));
      break;
    }
  }
  return out;
}

// The linker's entries of the link itself: all of its own but the list
// file's, in the order of its help listing. The module tool, which builds
// a module with them but writes no list, offers these alone.
template <typename Core>
std::vector<OptionEntry<Core>> linkOptions(const common::ToolArch& tool,
                                           const std::vector<OutputFormat>& formats,
                                           const std::optional<OutputFormat>& defaultFormat,
                                           const std::vector<OutputFormat>& extraFormats) {
  using O = common::options::Options<Core>;
  namespace options = common::options;
  const auto text = [](std::string name, std::string metavar, std::string help, auto field) {
    return common::textEntry<Core>(
        {.longName = std::move(name), .metavar = std::move(metavar), .help = std::move(help)},
        [field](std::string v, O o) { return field.replace(std::move(v), std::move(o)); });
  };
  const auto on = [](std::string name, std::string help, auto field) {
    return common::switchEntry<Core>({.longName = std::move(name), .help = std::move(help)},
                                     [field](O o) { return field.replace(true, std::move(o)); });
  };
  std::vector<OptionEntry<Core>> out{
      text("memories-expression", "EXPRESSION", memoriesExpressionHelp(),
           options::optMemoriesExpression),
      text("program-root", "SYMBOL",
           "Program root point, defaults to " + common::tickify(options::defaultProgramRoot),
           options::optProgramRoot),
      common::prependingEntry<Core>(
          {.longName = "root-symbol", .metavar = "SYMBOL", .help = "Add a root symbol"},
          options::optExtraRoots),
      options::programStartOption<Core>(),
      common::prependingEntry<Core>(
          {.longName = "copy-initialize",
           .metavar = "SECTION",
           .help = "Override default and initialize this section by copying"},
          options::optCopyInitialize),
      common::prependingEntry<Core>(
          {.longName = "no-copy-initialize",
           .metavar = "SECTION",
           .help = "Override default and do not initialize this section by copying"},
          options::optNoCopyInitialize),
      on("no-automatic-placement-rules", "Do not add rules to a .scm linker rules file",
         options::optNoAutomaticPlacementRules),
      on("raw-multiple-memories", "Allow multiple memories for raw style output format",
         options::optRawMultipleMemories),
      on("no-merge-raw-memories", "Never attempt to merge raw memories",
         options::optNoMergeRawMemories),
      on("force-output", "Ignore (some) errors and attempt to generate output",
         options::optForceOutput),
      on("no-auto-libraries", "Do not automatically add runtime libraries",
         options::optNoAutoLibraries),
      common::textEntry<Core>(
          {.longName = "cstartup",
           .metavar = "VALUE",
           .help = "Define the C startup to be used, synonym to '--rtattr cstartup=VALUE'"},
          [](std::string value, O o) {
            o._optRTAttr.insert(o._optRTAttr.begin(), {"cstartup", std::move(value)});
            return o;
          }),
      on("no-tree-shaking",
         "Do not perform tree shaking and keep unused section fragment in output",
         options::optNoTreeShake),
  };
  if (!formats.empty())
    out.push_back(outputFormatOption<Core>(formats, defaultFormat));
  if (!extraFormats.empty())
    out.push_back(extraOutputFormatsOption<Core>(extraFormats));
  for (OptionEntry<Core>& size : archSizeOptions<Core>(tool.arch))
    out.push_back(std::move(size));
  return out;
}

// The linker's own entries, in the order of its help listing: -l and
// --list-file, then the link's.
template <typename Core>
std::vector<OptionEntry<Core>> linkerOptions(const common::ToolArch& tool,
                                             const std::vector<OutputFormat>& formats,
                                             const std::optional<OutputFormat>& defaultFormat,
                                             const std::vector<OutputFormat>& extraFormats) {
  std::vector<OptionEntry<Core>> out{common::listFileSwitch<Core>(listFileHelp()),
                                     common::listFileName<Core>()};
  for (OptionEntry<Core>& entry : linkOptions<Core>(tool, formats, defaultFormat, extraFormats))
    out.push_back(std::move(entry));
  return out;
}

// The Nut's entries are instantiated once, in options.cpp: the linker asks
// for all of them, the module tool for the link's.
extern template std::vector<OptionEntry<target::nut::CPU>>
linkOptions<target::nut::CPU>(const common::ToolArch& tool,
                              const std::vector<OutputFormat>& formats,
                              const std::optional<OutputFormat>& defaultFormat,
                              const std::vector<OutputFormat>& extraFormats);
extern template std::vector<OptionEntry<target::nut::CPU>>
linkerOptions<target::nut::CPU>(const common::ToolArch& tool,
                                const std::vector<OutputFormat>& formats,
                                const std::optional<OutputFormat>& defaultFormat,
                                const std::vector<OutputFormat>& extraFormats);

} // namespace vornale::translator::linker
