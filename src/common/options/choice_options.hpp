#pragma once
// Options whose argument names one value of a fixed set: the code and data
// models and the processor core. The name is matched without regard to
// letter case, longer names before their prefixes, and must be the whole
// argument; the help text lists the names in the given order and the
// default, each in single quotes.

#include "common/options/arg_parsers.hpp"
#include "common/options/builders.hpp"
#include "common/util.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common::options {

// The display texts of `values`, each in single quotes, joined with commas
// and a final "or".
template <typename T> std::string quotedChoices(const std::vector<T>& values) {
  std::vector<std::string> names;
  names.reserve(values.size());
  for (const T& value : values)
    names.push_back(tickify(show(value)));
  return intercalateCommaOr(names);
}

// `text` with its first character in upper case when it is a lower-case
// letter.
std::string capitalised(const std::string& text);

// --PREFIX-model NAME: makes the field that `field` accesses present with
// the model named. The disclaimer follows the quoted default in the help.
template <typename Core, typename Accessor, typename T>
cli::Entry<Options<Core>> modelOption(const std::string& disclaimer, const std::string& prefix,
                                      Accessor field, T defaultValue,
                                      const std::vector<T>& values) {
  std::string help = capitalised(prefix) + " model, one of " + quotedChoices(values) +
                     " (defaults to " + tickify(show(defaultValue)) + disclaimer + ")";
  return appopt<Options<Core>, T>(
      [field](T model, Options<Core> options) {
        return field.modify([model](const std::optional<T>&) { return std::optional<T>(model); },
                            std::move(options));
      },
      cli::option(optionArgParse(altsParser(values)),
                  {.longName = prefix + "-model", .metavar = "NAME", .help = std::move(help)}));
}

template <typename Core>
cli::Entry<Options<Core>> codeModelOptionWithDisclaimer(const std::string& disclaimer,
                                                        CodeModel defaultModel,
                                                        const std::vector<CodeModel>& models) {
  return modelOption<Core>(disclaimer, "code", optCodeModel, defaultModel, models);
}

template <typename Core>
cli::Entry<Options<Core>> codeModelOption(CodeModel defaultModel,
                                          const std::vector<CodeModel>& models) {
  return codeModelOptionWithDisclaimer<Core>("", defaultModel, models);
}

template <typename Core>
cli::Entry<Options<Core>> dataModelOptionWithDisclaimer(const std::string& disclaimer,
                                                        DataModel defaultModel,
                                                        const std::vector<DataModel>& models) {
  return modelOption<Core>(disclaimer, "data", optDataModel, defaultModel, models);
}

template <typename Core>
cli::Entry<Options<Core>> dataModelOption(DataModel defaultModel,
                                          const std::vector<DataModel>& models) {
  return dataModelOptionWithDisclaimer<Core>("", defaultModel, models);
}

// --core CORE: selects one of `cores` and records that a core was given,
// even when it is the default. `defaultCore` is only named in the help.
template <typename Core>
cli::Entry<Options<Core>> coreOption(Core defaultCore, const std::vector<Core>& cores) {
  return appopt<Options<Core>, Core>(
      [](Core core, Options<Core> options) {
        options._optCore = core;
        options._optCoreSpecified = true;
        return options;
      },
      cli::option(optionArgParse(altsParser(cores)),
                  {.longName = "core",
                   .metavar = "CORE",
                   .help = "Core, one of " + quotedChoices(cores) + " (defaults to " +
                           tickify(show(defaultCore)) + ")"}));
}

} // namespace vornale::common::options
