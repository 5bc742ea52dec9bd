#pragma once
// What a target's output plan holds: the writers of a link in the order in
// which they run, each with the path it writes, and the post step that
// placement calls; and the types of the link's options, configuration and
// writers that the plans and the writers share with the driver.

#include "common/configuration.hpp"
#include "common/file_io.hpp"
#include "common/options/record.hpp"
#include "linker/output/writer_inputs.hpp"

#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The success value of a target's output plan: the writers in the order in
// which they run, each with the path it writes, and the post step that
// placement calls.
template <typename Writer, typename PostStep> struct OutputPlan {
  std::vector<std::pair<std::string, Writer>> writers;
  PostStep postStep;
};

template <typename Writer, typename PostStep>
std::vector<std::string> outputPaths(const OutputPlan<Writer, PostStep>& plan) {
  std::vector<std::string> paths;
  for (const auto& writer : plan.writers)
    paths.push_back(writer.first);
  return paths;
}

template <typename Types> using LinkOptions = common::options::Options<typename Types::Core>;
template <typename Types> using LinkConfiguration = common::Configuration<typename Types::Core>;
template <typename Types>
using LinkOutputPlan = OutputPlan<typename Types::Writer, typename Types::PostStep>;

// An output writer: stages its file in the run's outputs, or gives the
// text of why it cannot.
template <typename Inputs>
using OutputWriter =
    std::function<std::expected<void, std::string>(common::StagedFiles&, const Inputs&)>;

template <typename Inputs>
using WriterList = std::vector<std::pair<std::string, OutputWriter<Inputs>>>;

// The writer inputs of a target's link.
template <typename Types>
using LinkWriterInputs = WriterInputs<typename Types::Kind, typename Types::Outcome::first_type>;

} // namespace vornale::translator::linker
