/*
 * Compares each output path with the inputs and then with the outputs before it, and ends in a
 * fatal error at the first pair that names one file.
 */
#include "linker/output/output_plan_check.hpp"

#include "common/exception.hpp"
#include "common/top_level.hpp"

#include <optional>

namespace vornale::translator::linker {

void checkOutputPaths(const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const std::string& input : inputs)
      if (common::namesOneFile(outputs[i], input))
        common::fatalError(std::nullopt,
                           "output file would overwrite an input file: " + outputs[i]);
    // Stopping before i keeps a path from being compared with itself; {a, b, a} fails at i = 2
    // against earlier = 0.
    for (std::size_t earlier = 0; earlier < i; ++earlier)
      if (common::namesOneFile(outputs[i], outputs[earlier]))
        common::fatalError(std::nullopt,
                           "two outputs would be written to the same file: " + outputs[i]);
  }
}

} // namespace vornale::translator::linker
