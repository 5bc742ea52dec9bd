#pragma once
// The builders that turn an element of the command-line parser and a field
// update into an option entry, an element whose result is an update of the
// options record. They fix how often an option may be given and what its
// absence means.

#include "common/cli/parser.hpp"
#include "common/options/accessors.hpp"
#include "common/util.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::common::options {

// Sets one or more fields of a record from a value.
template <typename Record, typename T> using FieldUpdate = std::function<Record(T, Record)>;

// An option that may be absent: the update applied to its value when given.
template <typename Record, typename T>
cli::Entry<Record> appopt(std::type_identity_t<FieldUpdate<Record, T>> update,
                          cli::Parser<T> element) {
  return cli::optional(std::move(element))
      .map([update = std::move(update)](std::optional<T> value) -> cli::Update<Record> {
        if (!value)
          return [](Record record) { return record; };
        return [update, value = std::move(*value)](Record record) {
          return update(value, std::move(record));
        };
      });
}

// A switch whose update runs, with true, only when the switch yields true.
template <typename Record>
cli::Entry<Record> appswitch(std::type_identity_t<FieldUpdate<Record, bool>> update,
                             cli::Parser<bool> element) {
  return cli::optional(std::move(element))
      .map([update = std::move(update)](std::optional<bool> on) -> cli::Update<Record> {
        if (!on.value_or(false))
          return [](Record record) { return record; };
        return [update](Record record) { return update(true, std::move(record)); };
      });
}

// A switch that may be given any number of times; its update runs once, with
// true, when it was given at all.
template <typename Record>
cli::Entry<Record> appswitches(std::type_identity_t<FieldUpdate<Record, bool>> update,
                               cli::Mods mods) {
  return cli::many(cli::flag(true, std::move(mods)))
      .map([update = std::move(update)](const std::vector<bool>& given) -> cli::Update<Record> {
        if (given.empty())
          return [](Record record) { return record; };
        return [update](Record record) { return update(true, std::move(record)); };
      });
}

// An option that must be given.
template <typename Record, typename T>
cli::Entry<Record> mandatory(std::type_identity_t<FieldUpdate<Record, T>> update,
                             cli::Parser<T> element) {
  return std::move(element).map([update = std::move(update)](T value) -> cli::Update<Record> {
    return [update, value = std::move(value)](Record record) {
      return update(value, std::move(record));
    };
  });
}

// An option that may be given any number of times. The updates apply from
// the last value to the first, so the first value's update has the last
// word: prepending updates keep command-line order, appending ones reverse
// it, and a plain assignment keeps the first occurrence.
template <typename Record, typename T>
cli::Entry<Record> multiple(std::type_identity_t<FieldUpdate<Record, T>> update,
                            cli::Parser<T> element) {
  return cli::many(std::move(element))
      .map([update = std::move(update)](std::vector<T> values) -> cli::Update<Record> {
        return [update, values = std::move(values)](Record record) {
          for (auto value = values.rbegin(); value != values.rend(); ++value)
            record = update(*value, std::move(record));
          return record;
        };
      });
}

// A switch for a setting that is on by default: false when given, true when
// absent.
cli::Parser<bool> switchReverse(cli::Mods mods);

// --program-start SYMBOL: the program start symbol.
template <typename Core> cli::Entry<Options<Core>> programStartOption() {
  return appopt<Options<Core>, std::string>(
      [](std::string symbol, Options<Core> options) {
        return optProgramStart.replace(std::move(symbol), std::move(options));
      },
      cli::strOption(
          {.longName = "program-start",
           .metavar = "SYMBOL",
           .help = "Program start symbol, defaults to " + tickify(defaultProgramStart)}));
}

// Whether the run is for a hosted target: the linker's explicit choice when
// given, otherwise every target system but the embedded one and the SNES.
template <typename Core> bool hostedTarget(const Options<Core>& options) {
  if (options._optHosted)
    return *options._optHosted;
  return options._optTarget != Target::TargetEmbedded && options._optTarget != Target::TargetSNES;
}

} // namespace vornale::common::options
