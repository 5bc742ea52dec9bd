#pragma once
// The steps of a link between the command line and the completion stage:
// locating the one rules file, reading it, tree shaking, and the target's
// default description when no rules file is given. A step that fails
// writes its messages on standard error, one per line and none dropped,
// and terminates the run.

#include "common/configuration.hpp"
#include "common/options/record.hpp"
#include "common/top_level.hpp"
#include "linker/core/data.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The path under which the one rules file is read: `name` when something
// other than a directory exists there, else `name` below the linker-rules
// directory (an absolute name stays as it is) when something other than a
// directory exists there, else `name`. A path that cannot be examined
// counts as absent.
std::string resolveRulesFileIn(const std::string& linkerRulesDirectory, const std::string& name);

template <typename Core>
std::string resolveRulesFile(const common::Configuration<Core>& configuration,
                             const std::string& name) {
  return resolveRulesFileIn(common::systemLinkerRules(configuration), name);
}

// True exactly for the module formats MOD1 and MOD2.
bool isModuleFormat(std::optional<common::options::OutputFormat> format);

// Writes each line on standard error, repeated lines too, and terminates.
[[noreturn]] void terminateWithLines(const std::vector<std::string>& lines,
                                     const common::TerminationSupport& termination);

// The value, or its error lines written and the run terminated.
template <typename T>
T valueOrTerminate(std::expected<T, std::vector<std::string>> result,
                   const common::TerminationSupport& termination) {
  if (!result)
    terminateWithLines(result.error(), termination);
  return std::move(*result);
}

// The function with its first argument bound: how the description hook
// reaches tree shaking with the rules-file path.
template <typename R, typename First, typename... Rest>
std::function<R(Rest...)> bindFirstArgument(std::function<R(First, Rest...)> function,
                                            std::type_identity_t<First> first) {
  return [function = std::move(function), first = std::move(first)](Rest... rest) {
    return function(first, std::forward<Rest>(rest)...);
  };
}

// The target's default memory description for the kept objects, or
// "missing .scm description file" and the run terminated.
template <typename Kind, typename Core, typename Objects>
TopLevel<Kind> defaultDescription(
    const std::function<MetaRules<Kind>(const common::options::Options<Core>&)>& metaRules,
    const common::options::Options<Core>& options, const Objects& objects,
    const common::TerminationSupport& termination) {
  std::optional<TopLevel<Kind>> description =
      metaRules(options).getDefaultDescription(HookInput(objects));
  if (!description)
    terminateWithLines({"missing .scm description file"}, termination);
  return std::move(*description);
}

} // namespace vornale::translator::linker
