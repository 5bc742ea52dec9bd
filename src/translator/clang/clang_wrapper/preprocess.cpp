#include "translator/clang/clang_wrapper/preprocess.hpp"

#include <utility>

namespace vornale::translator::clang::clang_wrapper {

std::string requirePreprocessed(const common::TerminationSupport& termination,
                                platform::PreprocessOutput output) {
  if (output.errors != 0 || output.text.empty())
    termination.terminateNow();
  return std::move(output.text);
}

} // namespace vornale::translator::clang::clang_wrapper
