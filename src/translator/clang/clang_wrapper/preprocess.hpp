#pragma once
// Preprocessing of the assembler's and the RPN compiler's sources: the
// macros and arguments of `cOptions` run through the C preprocessor layer.
// A program that instantiates these links vornale_platform.

#include "common/bounded_queue.hpp"
#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "common/options/internal.hpp"
#include "common/options/record.hpp"
#include "common/tool.hpp"
#include "common/top_level.hpp"
#include "platform/preprocessor.hpp"
#include "translator/clang/clang_wrapper/support.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::translator::clang::clang_wrapper {

// Runs `run(source, arguments, architecture, byteOrder, macros)` with the
// preprocessor's inputs for `path`: the predefined macros of the options,
// models, byte order, extension flags (of type `Flag`, by ordinal) and the
// extra macro names, and the extra arguments; gives its result.
template <common::Enumeration Flag, typename Core, typename Run>
auto withPreprocessorInputs(const common::options::Options<Core>& o,
                            std::optional<common::options::CodeModel> codeModel,
                            std::optional<common::options::DataModel> dataModel,
                            const common::ToolArch& toolArch, Endian endian,
                            const std::set<std::int64_t>& extensions,
                            std::vector<std::string> extraMacros, const std::string& path,
                            const std::vector<std::string>& extraArguments, Run&& run) {
  const auto architecture = static_cast<std::int32_t>(common::fromEnum(toolArch.arch));
  const auto byteOrder = static_cast<std::int32_t>(common::fromEnum(endian));
  return cOptions<Flag>(
      o, codeModel, dataModel,
      [&](const std::vector<std::string>& arguments, const std::vector<std::string>& macros,
          const std::string& source) {
        return run(source, arguments, architecture, byteOrder, macros);
      },
      toolArch, extensions, std::move(extraMacros), path, extraArguments);
}

// Preprocesses `path` for the tool (see withPreprocessorInputs); gives the
// text and the number of errors reported. `contents` are the bytes of
// `path` when the caller has read them (see preprocessInput).
template <common::Enumeration Flag, typename Core>
platform::PreprocessOutput plainPreprocess(
    const common::options::Options<Core>& o, std::optional<common::options::CodeModel> codeModel,
    std::optional<common::options::DataModel> dataModel, const common::ToolArch& toolArch,
    Endian endian, const std::set<std::int64_t>& extensions, std::vector<std::string> extraMacros,
    const std::string& path, const std::vector<std::string>& extraArguments,
    std::optional<std::string_view> contents = std::nullopt) {
  return withPreprocessorInputs<Flag>(
      o, codeModel, dataModel, toolArch, endian, extensions, std::move(extraMacros), path,
      extraArguments,
      [&](const auto&... inputs) { return platform::preprocessInput(inputs..., contents); });
}

// plainPreprocess with the text handed to `sink` as it is made; gives the
// number of errors reported.
template <common::Enumeration Flag, typename Core>
int plainPreprocessInChunks(
    const common::options::Options<Core>& o, std::optional<common::options::CodeModel> codeModel,
    std::optional<common::options::DataModel> dataModel, const common::ToolArch& toolArch,
    Endian endian, const std::set<std::int64_t>& extensions, std::vector<std::string> extraMacros,
    const std::string& path, const std::vector<std::string>& extraArguments,
    std::optional<std::string_view> contents, const platform::PreprocessedChunkSink& sink) {
  return withPreprocessorInputs<Flag>(
      o, codeModel, dataModel, toolArch, endian, extensions, std::move(extraMacros), path,
      extraArguments, [&](const auto&... inputs) {
        return platform::preprocessInputInChunks(inputs..., contents, sink);
      });
}

// plainPreprocess without code or data model.
template <common::Enumeration Flag, typename Core>
platform::PreprocessOutput
veryPlainPreprocess(const common::options::Options<Core>& o, const common::ToolArch& toolArch,
                    Endian endian, const std::set<std::int64_t>& extensions,
                    std::vector<std::string> extraMacros, const std::string& path,
                    const std::vector<std::string>& extraArguments,
                    std::optional<std::string_view> contents = std::nullopt) {
  return plainPreprocess<Flag>(o, std::nullopt, std::nullopt, toolArch, endian, extensions,
                               std::move(extraMacros), path, extraArguments, contents);
}

// The preprocessed text of a run that reported no error and produced text;
// otherwise the run terminates (the preprocessor has reported its
// diagnostics).
std::string requirePreprocessed(const common::TerminationSupport& termination,
                                platform::PreprocessOutput output);

// Preprocessing in a thread of its own, its text handed on in pieces of
// whole lines while the caller consumes the ones before. At most a few
// pieces wait at a time, so the preprocessor never runs far ahead in memory.
//
// The run's outcome is that of preprocessing first: when it failed, nothing
// the consumer found counts (the consumer may have seen part of the text
// only), so `consume` answers a failed preprocessing by terminating the run
// as requirePreprocessed does, whether the consumer returned or threw.
class PreprocessorThread {
public:
  // Preprocesses, handing the text to the sink; gives the number of errors.
  using Run = std::function<int(const platform::PreprocessedChunkSink&)>;

  explicit PreprocessorThread(Run run);
  // Stops taking pieces and waits for the preprocessor to end.
  ~PreprocessorThread();
  PreprocessorThread(const PreprocessorThread&) = delete;
  PreprocessorThread& operator=(const PreprocessorThread&) = delete;

  // The next piece of the text, waiting for it; none after the last.
  std::optional<platform::PreprocessedChunk> nextChunk() { return chunks_.pop(); }

  // Runs `consumer` (which takes the pieces), then waits for the end of
  // preprocessing. An exception of preprocessing goes on first, then a
  // failure (errors, or no text) terminates the run, and only then does the
  // consumer's result (or exception) count.
  template <typename Consumer>
  auto consume(const common::TerminationSupport& termination, Consumer&& consumer) {
    auto result = [&] {
      try {
        return std::forward<Consumer>(consumer)();
      } catch (...) {
        require(termination);
        throw;
      }
    }();
    require(termination);
    return result;
  }

private:
  // Waits for the end of preprocessing and terminates the run unless it
  // produced text without errors.
  void require(const common::TerminationSupport& termination);

  common::BoundedQueue<platform::PreprocessedChunk> chunks_;
  int errors_ = 0;
  bool producedText_ = false;
  std::exception_ptr failure_;
  std::jthread thread_;
};

} // namespace vornale::translator::clang::clang_wrapper
