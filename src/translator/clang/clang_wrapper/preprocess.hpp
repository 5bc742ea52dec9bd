#pragma once
// Preprocessing of the assembler's and the RPN compiler's sources: the
// macros and arguments of `cOptions` run through the C preprocessor layer.
// A program that instantiates these links vornale_platform.

#include "common/options/internal.hpp"
#include "common/options/record.hpp"
#include "common/tool.hpp"
#include "common/top_level.hpp"
#include "platform/preprocessor.hpp"
#include "translator/clang/clang_wrapper/support.hpp"
#include "translator/clang/endian.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::clang::clang_wrapper {

// Preprocesses `path` for the tool with the predefined macros of the options,
// models, byte order, extension flags (of type `Flag`, by ordinal) and the
// extra macro names, and the extra arguments; gives the text and the number
// of errors reported. `contents` are the bytes of `path` when the caller has
// read them (see preprocessInput).
template <common::Enumeration Flag, typename Core>
platform::PreprocessOutput plainPreprocess(
    const common::options::Options<Core>& o, std::optional<common::options::CodeModel> codeModel,
    std::optional<common::options::DataModel> dataModel, const common::ToolArch& toolArch,
    Endian endian, const std::set<std::int64_t>& extensions, std::vector<std::string> extraMacros,
    const std::string& path, const std::vector<std::string>& extraArguments,
    std::optional<std::string_view> contents = std::nullopt) {
  const auto architecture = static_cast<std::int32_t>(common::fromEnum(toolArch.arch));
  const auto byteOrder = static_cast<std::int32_t>(common::fromEnum(endian));
  return cOptions<Flag>(
      o, codeModel, dataModel,
      [&](const std::vector<std::string>& arguments, const std::vector<std::string>& macros,
          const std::string& source) {
        return platform::preprocessInput(source, arguments, architecture, byteOrder, macros,
                                         contents);
      },
      toolArch, extensions, std::move(extraMacros), path, extraArguments);
}

// plainPreprocess without code or data model.
template <common::Enumeration Flag, typename Core>
platform::PreprocessOutput
veryPlainPreprocess(const common::options::Options<Core>& o, const common::ToolArch& toolArch,
                    Endian endian, const std::set<std::int64_t>& extensions,
                    std::vector<std::string> extraMacros, const std::string& path,
                    const std::vector<std::string>& extraArguments) {
  return plainPreprocess<Flag>(o, std::nullopt, std::nullopt, toolArch, endian, extensions,
                               std::move(extraMacros), path, extraArguments);
}

// The preprocessed text of a run that reported no error and produced text;
// otherwise the run terminates (the preprocessor has reported its
// diagnostics).
std::string requirePreprocessed(const common::TerminationSupport& termination,
                                platform::PreprocessOutput output);

} // namespace vornale::translator::clang::clang_wrapper
