#pragma once
// The generic output plan with its writers in place: the list file without
// target sections of its own and the image formats' writer, for a target
// that has no outputs of its own.

#include "linker/list/list_file_writer.hpp"
#include "linker/output/default_output_plan.hpp"
#include "linker/output/output_format_writer.hpp"

#include <expected>
#include <string>
#include <vector>

namespace vornale::translator::linker {

template <typename Types> GenericWriterMakers<Types> genericWriterMakers() {
  return {genericListFileWriter<Types>, outputFormatWriter<Types>};
}

// The driver's `outputPlan` for such a target.
template <typename Types>
std::expected<LinkOutputPlan<Types>, std::string>
genericOutputPlan(const common::pretty::PContext& context,
                  const LinkConfiguration<Types>& configuration,
                  const std::vector<std::string>& unexpected, const LinkOptions<Types>& options,
                  const typename Types::TargetConfig& targetConfig) {
  return defaultOutputPlan<Types>(genericWriterMakers<Types>(), context, configuration, unexpected,
                                  options, targetConfig);
}

} // namespace vornale::translator::linker
