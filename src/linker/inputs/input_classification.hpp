#pragma once
// What the linker settles before it does any work: the options of the run,
// adjusted for the output format and by the target, and the split of the
// file arguments into objects, archives, rules files and files it does not
// take. None of them reads a file.

#include "common/options/record.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The file arguments by kind, each list in command-line order with
// repetitions kept.
struct ClassifiedInputs {
  std::vector<std::string> objects;    // ".o"
  std::vector<std::string> archives;   // ".a"
  std::vector<std::string> rulesFiles; // ".scm"
  std::vector<std::string> unexpected; // anything else, or no extension
  bool operator==(const ClassifiedInputs&) const = default;
};

// The extension of the last path component (from its last "." on, the "."
// included; empty without one) with its ASCII letters in lower case.
std::string lowerCaseExtension(const std::string& path);

ClassifiedInputs classifyInputs(const std::vector<std::string>& fileArguments);

// "PATH: not a regular file" for the first of the paths that names
// something other than a regular file (a directory, a FIFO, a device), so
// that no input blocks or is read from a stream; nothing when every path is
// a regular file or names nothing (its reader reports a missing file).
std::optional<std::string> notARegularFile(const std::vector<std::string>& paths);

// "unexpected input files: " and the names joined as "a, b and c"; only for
// a list that is not empty.
std::string unexpectedInputFiles(const std::vector<std::string>& names);

// A TOS program runs hosted and with the "tos" C start-up unless the command
// line says otherwise: a hosted setting of either value, or a "cstartup"
// runtime attribute of any value, is kept.
template <typename Core>
common::options::Options<Core> tosAdjustment(common::options::Options<Core> options) {
  if (options._optOutputFormat != common::options::OutputFormat::TOS)
    return options;
  if (!options._optHosted)
    options._optHosted = true;
  auto& attributes = options._optRTAttr;
  if (std::ranges::none_of(attributes, [](const auto& a) { return a.first == "cstartup"; }))
    attributes.insert(attributes.begin(), {"cstartup", "tos"});
  return options;
}

// The options every later step of the run reads: the TOS adjustment, then
// the target's own.
template <typename Core>
common::options::Options<Core>
adjustedOptions(const std::function<common::options::Options<Core>(common::options::Options<Core>)>&
                    optionsHook,
                common::options::Options<Core> options) {
  return optionsHook(tosAdjustment(std::move(options)));
}

// The hosted setting of the run: the options' own when given, else the
// target's default.
template <typename Core>
bool hostedSetting(const common::options::Options<Core>& adjusted, bool hostedDefault) {
  return adjusted._optHosted.value_or(hostedDefault);
}

} // namespace vornale::translator::linker
