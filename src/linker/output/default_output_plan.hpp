#pragma once
// The generic output plan, for targets without outputs of their own: the
// linked ELF executable, optionally a list file, optionally one extra image
// format; with the names of these files, the program header of each placed
// memory, and the trivial hooks a target main may pass to the driver.
//
// The list file and the image formats are written by their own modules;
// the plan receives the functions that make those writers.

#include "common/configuration.hpp"
#include "common/exception.hpp"
#include "common/options/record.hpp"
#include "common/pretty.hpp"
#include "file/elf/data.hpp"
#include "file/elf/execution_write.hpp"
#include "linker/core/data.hpp"
#include "linker/inputs/input_classification.hpp"
#include "linker/output/output_plan.hpp"

#include <algorithm>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

std::string outputFileExtension(common::options::OutputFormat format);

// The path with the extension of its last component (from its last "." on)
// replaced by `extension`, which begins with ".".
std::string replaceExtension(const std::string& path, std::string_view extension);

// The files of the generic plan.
struct DefaultOutputNames {
  std::string executable;
  std::optional<std::string> listFile;
  std::optional<std::string> extraOutput;
  bool operator==(const DefaultOutputNames&) const = default;
};

// The executable is the output file, else "aout.elf"; the list file the
// name the option carries, else the tool's name with ".lst"; the extra
// format's file the output file, else the tool's name, with the format's
// extension.
template <typename Core>
DefaultOutputNames defaultOutputNames(const common::options::Options<Core>& options,
                                      const std::string& toolName) {
  DefaultOutputNames names{options._optOutputFile.value_or("aout.elf"), std::nullopt, std::nullopt};
  if (options._optListFile)
    names.listFile = common::options::generateFile(options._optListFile)
                         .value_or(replaceExtension(toolName, ".lst"));
  if (options._optOutputFormat)
    names.extraOutput = replaceExtension(options._optOutputFile.value_or(toolName),
                                         outputFileExtension(*options._optOutputFormat));
  return names;
}

// The loadable segment of a placed memory: its range from the first
// address, its contents, and the flags read (4), write (2) when a section
// is writable and execute (1) when one holds instructions.
template <typename Kind> file::elf::Segment memorySegment(const Memory<Kind>& memory) {
  if (!memory.m_range)
    common::internalError("memorySegment: memory '" + memoryName(memory) +
                          "' has no address range");
  const auto [first, last] = *memory.m_range;
  const auto anySection = [&](file::elf::SectionAttributeFlags flag) {
    return std::ranges::any_of(memory.m_sections, [flag](const Section& section) {
      return std::ranges::find(section.s_header.sh_flags, flag) != section.s_header.sh_flags.end();
    });
  };
  const std::uint32_t flags = 4 +
                              (anySection(file::elf::SectionAttributeFlags::SHF_WRITE) ? 2 : 0) +
                              (anySection(file::elf::SectionAttributeFlags::SHF_EXECINSTR) ? 1 : 0);
  return file::elf::Segment{1,
                            0,
                            first,
                            first,
                            static_cast<std::uint32_t>(memory.m_contents.size()),
                            static_cast<std::uint32_t>(last - first + 1),
                            flags,
                            0,
                            memory.m_contents};
}

// The post step of the generic plan: its first argument back as success.
struct AcceptPostStep {
  template <typename First, typename... Rest>
  std::expected<First, std::string> operator()(First first, const Rest&...) const {
    return first;
  }
};
inline constexpr AcceptPostStep acceptPostStep{};

// The description hook of a target that has no use for one: six ignored
// arguments, nothing given.
struct NoDescriptionHook {
  template <typename... Arguments>
  requires(sizeof...(Arguments) == 6) std::nullopt_t operator()(const Arguments&...) const {
    return std::nullopt;
  }
};
inline constexpr NoDescriptionHook noDescriptionHook{};

// The executable writer: every placed memory one segment, in the order of
// the memory list, with the link's names, symbols and info sections.
template <typename Types>
OutputWriter<LinkWriterInputs<Types>>
executableWriter(const LinkOptions<Types>& options,
                 const typename Types::TargetConfig& targetConfig, std::string path) {
  return [options, &targetConfig, path = std::move(path)](
             common::StagedFiles& outputs,
             const LinkWriterInputs<Types>& inputs) -> std::expected<void, std::string> {
    const auto& result = inputs.linkResult.get();
    std::vector<file::elf::Segment> segments;
    for (const auto& memory : result.finalMemories)
      segments.push_back(memorySegment(memory));
    file::elf::writeExecutable(outputs, inputs.architecture, options, targetConfig,
                               result.outputNameSet, result.outputSymbols, segments,
                               result.infoSectionHeaders, path);
    return {};
  };
}

// What makes the writers of the list file and of an extra image format.
template <typename Types> struct GenericWriterMakers {
  using Writer = OutputWriter<LinkWriterInputs<Types>>;
  std::function<Writer(const common::pretty::PContext&, const LinkConfiguration<Types>&,
                       const LinkOptions<Types>&, const typename Types::TargetConfig&,
                       const std::string& path)>
      listFile;
  std::function<Writer(const LinkOptions<Types>&, const typename Types::TargetConfig&,
                       const LinkConfiguration<Types>&, common::options::OutputFormat,
                       const std::string& path)>
      outputFormat;
};

// The generic plan (the driver's `outputPlan`, with the writer makers
// bound): unexpected input files are its failure; otherwise the executable,
// the list file and the extra format, in this order, and `acceptPostStep`.
template <typename Types>
std::expected<LinkOutputPlan<Types>, std::string>
defaultOutputPlan(const GenericWriterMakers<Types>& makers, const common::pretty::PContext& context,
                  const LinkConfiguration<Types>& configuration,
                  const std::vector<std::string>& unexpected, const LinkOptions<Types>& options,
                  const typename Types::TargetConfig& targetConfig) {
  if (!unexpected.empty())
    return std::unexpected(unexpectedInputFiles(unexpected));
  const DefaultOutputNames names = defaultOutputNames(options, configuration.toolArch.toolName);
  LinkOutputPlan<Types> plan{{}, acceptPostStep};
  plan.writers.emplace_back(names.executable,
                            executableWriter<Types>(options, targetConfig, names.executable));
  if (names.listFile)
    plan.writers.emplace_back(*names.listFile, makers.listFile(context, configuration, options,
                                                               targetConfig, *names.listFile));
  if (names.extraOutput)
    plan.writers.emplace_back(*names.extraOutput,
                              makers.outputFormat(options, targetConfig, configuration,
                                                  *options._optOutputFormat, *names.extraOutput));
  return plan;
}

} // namespace vornale::translator::linker
