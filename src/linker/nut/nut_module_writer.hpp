#pragma once
// The module file of a Nut link and the ELF executable that carries the
// same module image. The module's header and page arrangement come from
// the module description (".moddesc"), which each writer reads anew; its
// pages take the words of the placed memories of the same names. The
// executable's one processor-specific segment holds the encoded module file
// byte for byte, so the two files always describe one image.
//
// A description that cannot be read, two memories of one name and a module
// that cannot be encoded end the run through the termination functions:
// their messages, "Terminating due to errors" and status 1; nothing of the
// run is written then, and the files that were there stay.

#include "common/bytes.hpp"
#include "common/file_io.hpp"
#include "common/options/internal.hpp"
#include "file/elf/data.hpp"
#include "file/elf/execution_write.hpp"
#include "file/nut/mod_file.hpp"
#include "linker/core/data.hpp"
#include "linker/driver/link_completion.hpp"
#include "linker/image/memory_units.hpp"
#include "linker/nut/module_limits.hpp"
#include "linker/nut/page_population.hpp"
#include "object/assembler/as_config.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The memory map the module's pages are filled from: each placed memory's
// relocation index and 16-bit words by memory name; two memories of one
// name are messages naming both.
template <typename Register, typename Kind>
std::expected<file::nut::MemoryImages, std::vector<std::string>>
nutMemoryImages(const assembler::AsConfig<Register>& config,
                const std::vector<Memory<Kind>>& memories) {
  return memoryImagesOf(memories, [&config](const Memory<Kind>& memory) {
    return memoryContents<std::uint16_t>(config, memory);
  });
}

// The Nut writers know no board support: when tree shaking chose one, an
// internal error naming the writer.
void requireNoBoardSupport(const std::optional<BoardSupport>& boardSupport,
                           std::string_view writer);

// The segment of type 0x70000000 (the first processor-specific type) that
// holds the encoded module file, readable and executable, 8192 bytes of
// memory for each placed memory.
file::elf::Segment moduleImageSegment(const common::Bytes& moduleBytes, std::size_t memoryCount);

// The description at the path, and the memory map of the placed memories;
// either failing, a page's memory that no page can hold, or one not
// position independent that the description puts at another page or bank
// than its addresses, ends the run with its messages.
template <typename Register, typename Kind>
std::pair<file::nut::ModFile, file::nut::MemoryImages> moduleSourcesOrTerminate(
    const std::string& descriptionPath, const assembler::AsConfig<Register>& config,
    const std::vector<Memory<Kind>>& memories, const common::TerminationSupport& termination) {
  file::nut::ModFile description =
      termination.exitOnMessage(file::nut::readModFileDesc(descriptionPath));
  termination.exitOnErrors(modulePageRangeErrors(description, memories));
  file::nut::MemoryImages images = termination.exitOnMessages(nutMemoryImages(config, memories));
  termination.exitOnErrors(absolutePagePlaces(descriptionPath, description, memories).first);
  return {std::move(description), std::move(images)};
}

// The writer of a module file in `format` at `path`: the encoded module or,
// when it cannot be encoded, each distinct message once and the end of the
// run.
template <typename Types>
OutputWriter<LinkWriterInputs<Types>>
nutModuleWriter(std::optional<common::options::OutputFormat> format,
                const typename Types::TargetConfig& targetConfig, std::string descriptionPath,
                std::string path) {
  return [format, &targetConfig, descriptionPath = std::move(descriptionPath),
          path = std::move(path)](
             common::StagedFiles& outputs,
             const LinkWriterInputs<Types>& inputs) -> std::expected<void, std::string> {
    requireNoBoardSupport(inputs.boardSupport, "moduleWriter");
    const auto [description, images] = moduleSourcesOrTerminate(
        descriptionPath, targetConfig, inputs.linkResult.get().finalMemories, inputs.termination);
    outputs.stage(path, inputs.termination.exitOnMessages(
                            file::nut::encodeModule(format, description, images)));
    return {};
  };
}

// The writer of the ELF executable at `path`: the link's names, symbols and
// info sections, and the module image segment of the module encoded in the
// main module format. (The main module writer runs first with the same
// inputs and has already ended the run on encoding messages; here each is
// printed on its own line before the run ends.) The warnings of pages that
// the module's reader places while their memories run at one page only, and
// of pages past the calculator's limits, are printed here.
template <typename Types>
OutputWriter<LinkWriterInputs<Types>>
nutElfWriter(const LinkOptions<Types>& options, const typename Types::TargetConfig& targetConfig,
             std::string descriptionPath, std::optional<common::options::OutputFormat> format,
             std::string path) {
  return [options, &targetConfig, descriptionPath = std::move(descriptionPath), format,
          path = std::move(path)](
             common::StagedFiles& outputs,
             const LinkWriterInputs<Types>& inputs) -> std::expected<void, std::string> {
    requireNoBoardSupport(inputs.boardSupport, "elfWriter");
    const auto& result = inputs.linkResult.get();
    const auto [description, images] = moduleSourcesOrTerminate(
        descriptionPath, targetConfig, result.finalMemories, inputs.termination);
    const auto encoded = file::nut::encodeModule(format, description, images);
    if (!encoded) {
      writeErrorLines(encoded.error());
      inputs.termination.terminateNow();
    }
    // Once a run, whatever module files it writes.
    writeErrorLines(absolutePagePlaces(descriptionPath, description, result.finalMemories).second);
    writeErrorLines(moduleLimitWarnings(description, images, options._optNoSecondaries));
    file::elf::writeExecutable(outputs, inputs.architecture, options, targetConfig,
                               result.outputNameSet, result.outputSymbols,
                               {moduleImageSegment(*encoded, result.finalMemories.size())},
                               result.infoSectionHeaders, path);
    return {};
  };
}

} // namespace vornale::translator::linker
