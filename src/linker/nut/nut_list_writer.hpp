#pragma once
// The list file of a Nut link: the linker's list file with the XROM
// allocation summary of the module after the sections table, whenever the
// module (the description with its pages filled from the placed memories)
// is a plug-in whose XROM layout can be computed. A module that is no
// plug-in or whose layout fails gets the list file without the summary:
// the list never fails a link that is otherwise good.

#include "file/nut/mod_file.hpp"
#include "linker/driver/link_completion.hpp"
#include "linker/list/list_file_writer.hpp"
#include "linker/nut/nut_module_writer.hpp"

#include <string>
#include <utility>

namespace vornale::translator::linker {

// The target sections of the list file for the module of `description`
// with its pages filled from `images`; the layout reads the secondary
// function address tables unless `noSecondaries`.
CustomListSections nutListSections(const file::nut::ModFile& description,
                                   const file::nut::MemoryImages& images, bool noSecondaries);

// The writer of the list file at `path`.
template <typename Types>
OutputWriter<LinkWriterInputs<Types>>
nutListWriter(const common::pretty::PContext& context,
              const LinkConfiguration<Types>& configuration, const LinkOptions<Types>& options,
              const typename Types::TargetConfig& targetConfig, std::string descriptionPath,
              std::string path) {
  return [context, &configuration, options, &targetConfig,
          descriptionPath = std::move(descriptionPath), path = std::move(path)](
             common::StagedFiles& outputs,
             const LinkWriterInputs<Types>& inputs) -> std::expected<void, std::string> {
    requireNoBoardSupport(inputs.boardSupport, "listWriter");
    const auto [description, images] = moduleSourcesOrTerminate(
        descriptionPath, targetConfig, inputs.linkResult.get().finalMemories, inputs.termination);
    return listFileWriter<Types>(nutListSections(description, images, options._optNoSecondaries),
                                 context, configuration, options, targetConfig,
                                 path)(outputs, inputs);
  };
}

} // namespace vornale::translator::linker
