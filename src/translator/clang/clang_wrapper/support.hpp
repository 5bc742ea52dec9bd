#pragma once
// What the C preprocessor is told for one source: the argument vector, led
// by the tool's name, and the predefined macros by which assembly and RPN
// sources test the toolchain version, processor family, target system,
// core, tool, extension flags, code and data model and debug setting.

#include "common/enum.hpp"
#include "common/options/internal.hpp"
#include "common/options/record.hpp"
#include "common/show.hpp"
#include "common/tool.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::clang::clang_wrapper {

// "__VORNALE_" t "__", every "-" of t turned into "_".
std::string vendorDefine(std::string_view text);

// The upper form of a printed name: upper-cased, every character that is not
// a letter or a digit turned into "_" ("far-only" gives FAR_ONLY).
std::string upperForm(std::string_view name);

// The word form of an extension flag's name: each character with the
// lower-case letters after it, upper-cased behind a "_" (Z80Ext gives
// _Z_8_0_EXT).
std::string wordForm(std::string_view name);

// The empty extension set.
inline const std::set<std::int64_t> noExtensions{};

// The settings that the macro list reads, with every name already printed.
struct MacroSettings {
  translator::clang::Arch arch;
  common::Tool tool;
  std::string archName;
  common::options::Target target;
  std::string coreName;
  // The printed names of the extension flags, in increasing flag order.
  std::vector<std::string> extensionNames;
  std::optional<std::string> codeModelName;
  std::optional<std::string> dataModelName;
  bool hugeAttributeEnabled;
  bool debugInfo;
  std::vector<std::string> extraMacros;
};

// The macro list: the version macros, each followed by its value, the empty
// entry that ends the pairs, then the names of the macros defined without a
// value. An internal error for a tool that does not preprocess.
std::vector<std::string> macroList(const MacroSettings& settings);

// The vector the preprocessor receives: the macro list in reverse order.
std::vector<std::string> predefinedMacroVector(const MacroSettings& settings);

// The settings for the options and tool; `Flag` is the tool's extension-flag
// type, whose values the set holds by ordinal.
template <common::Enumeration Flag, typename Core>
MacroSettings
macroSettings(const common::options::Options<Core>& o,
              std::optional<common::options::CodeModel> codeModel,
              std::optional<common::options::DataModel> dataModel, const common::ToolArch& toolArch,
              const std::set<std::int64_t>& extensions, std::vector<std::string> extraMacros) {
  std::vector<std::string> extensionNames;
  for (std::int64_t flag : extensions)
    extensionNames.push_back(common::show(common::toEnum<Flag>(flag)));
  const auto printed = [](const auto& model) -> std::optional<std::string> {
    if (!model)
      return std::nullopt;
    return common::show(*model);
  };
  bool huge = false;
  for (common::options::Qualifier q : o._optEnableAttribute)
    huge = huge || q == common::options::Qualifier::Huge;
  return MacroSettings{.arch = toolArch.arch,
                       .tool = toolArch.tool,
                       .archName = toolArch.archName,
                       .target = o._optTarget,
                       .coreName = common::show(o._optCore),
                       .extensionNames = std::move(extensionNames),
                       .codeModelName = printed(codeModel),
                       .dataModelName = printed(dataModel),
                       .hugeAttributeEnabled = huge && toolArch.arch == Arch::Arch65816,
                       .debugInfo = o._optDebugInfo,
                       .extraMacros = std::move(extraMacros)};
}

// Builds the argument vector (the tool's name, then `extraArguments`) and the
// predefined-macro vector and runs `action(arguments, macros, path)`; gives
// its result. The vectors stay valid until the action returns.
template <common::Enumeration Flag, typename Core, typename Action>
auto cOptions(const common::options::Options<Core>& o,
              std::optional<common::options::CodeModel> codeModel,
              std::optional<common::options::DataModel> dataModel, Action&& action,
              const common::ToolArch& toolArch, const std::set<std::int64_t>& extensions,
              std::vector<std::string> extraMacros, const std::string& path,
              const std::vector<std::string>& extraArguments) {
  std::vector<std::string> arguments = {toolArch.toolName};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  const std::vector<std::string> macros = predefinedMacroVector(
      macroSettings<Flag>(o, codeModel, dataModel, toolArch, extensions, std::move(extraMacros)));
  return std::forward<Action>(action)(arguments, macros, path);
}

} // namespace vornale::translator::clang::clang_wrapper
