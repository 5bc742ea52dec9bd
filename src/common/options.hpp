/*
 * Turns a command line into an options record by way of small functions. An entry parses one
 * option and yields a function from record to record. The generic entry kinds (switch, flag,
 * constant, text, list) wrap argument readers into entries, and the named builders supply names,
 * help texts and target fields. optionSets picks the builders for a tool, commandLineGrammar joins
 * them with the program's own entries, and optionsParser runs the updates on a copy of the
 * defaults. Some entry kinds write even when their option is absent and so replace the default,
 * which makes the choice of kind as important as the order.
 */
#pragma once
// The command lines of the tools: every shared option entry, the option
// lists of the translators and the debugger, the option sets that each tool
// kind and architecture receives, and `handleOptions`, which puts a
// program's grammar together and parses the process's command line into the
// finished options record.
//
// Every entry yields an option update. A grammar's updates are applied to
// the defaults from its last entry to its first, so where two entries write
// one field, the one that stands earlier in the grammar prevails.

#include "common/cli/parser.hpp"
#include "common/cli/run.hpp"
#include "common/configuration.hpp"
#include "common/endian.hpp"
#include "common/enum.hpp"
#include "common/options/accessors.hpp"
#include "common/options/arg_parsers.hpp"
#include "common/options/builders.hpp"
#include "common/options/record.hpp"
#include "common/parse/parse.hpp"
#include "common/tool.hpp"
#include "common/util.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::common {

// The extension-flag type of the tools without extension flags.
enum class NoExtensions : std::uint8_t { NoExtensions };

// ---------------------------------------------------------------------------
// Texts and small operations

// "Vornale assembler for Hewlett-Packard Nut version 5.16".
std::string versionText(const ToolArch& toolArch);

// "use 'gorvel --help' for detailed help".
std::string usageDescription(const ToolArch& toolArch);

// The text without one pair of enclosing double quotes.
std::string stripQuoted(std::string_view text);

// A leading "~/" replaced by the home directory and "/"; any other path
// unchanged.
std::string expandHomeRelative(std::string_view home, std::string_view path);

// The help texts of --nh and --nx, which name the tool's initialisation file.
std::string noHomeInitHelp(const ToolArch& toolArch);
std::string noInitHelp(const ToolArch& toolArch);

// Fails, naming where the selection was made: the (tool, architecture) pair
// has no option sets.
[[noreturn]] void unconfiguredTool(const ToolArch& toolArch, std::source_location where);

// The identity, for a program that has nothing to adjust in its finished options.
template <typename Core> options::Options<Core> noAdjustOptions(options::Options<Core> o) {
  return o;
}

// The counterpart of noAdjustOptions for validation: the record is returned as the expected's
// value, so this step reports no error.
template <typename Core>
std::expected<options::Options<Core>, std::string> noValidateOptions(options::Options<Core> o) {
  return o;
}

// Every path-valued field with a leading "~/" expanded against `home`.
template <typename Core>
options::Options<Core> expandDirectories(std::string_view home, options::Options<Core> o) {
  // expandHomeRelative returns a new string, so its view into p is finished with before p is
  // overwritten.
  const auto path = [&](std::string& p) { p = expandHomeRelative(home, p); };
  const auto maybePath = [&](std::optional<std::string>& p) {
    if (p)
      path(*p);
  };
  // Changes the strings in place, so the list keeps its length and order.
  const auto paths = [&](std::vector<std::string>& ps) {
    for (std::string& p : ps)
      path(p);
  };
  // An absent setting stays absent. For a present one, mapGenerateFile hands the lambda the file
  // name to rewrite, and the result replaces the old setting.
  const auto generated = [&](std::optional<options::GenerateFile>& g) {
    if (g)
      *g = options::mapGenerateFile(
          [&](const std::string& p) { return expandHomeRelative(home, p); }, *g);
  };
  // The fields are listed by hand, so a path field added to the record needs its own line here.
  // The names in _fileArguments are not in this list and stay as typed.
  maybePath(o._optListDirectory);
  generated(o._optListFile);
  generated(o._optGenerateSourceFile);
  maybePath(o._optOutputFile);
  maybePath(o._optExportsFile);
  paths(o._optInclude);
  maybePath(o._optSignature);
  maybePath(o._optModPath);
  paths(o._optModules);
  path(o._optStorageFile);
  maybePath(o._optLoggingToFile);
  maybePath(o._optSemiHostRoot);
  paths(o._optAmigaFD);
  maybePath(o._optAmigaNDKroot);
  return o;
}

// The options with the flag's ordinal among the extension flags.
template <typename Core, Enumeration Flag>
options::Options<Core> addExtension(Flag flag, options::Options<Core> o) {
  // Storing the ordinal instead of the flag keeps the record's type free of the tool's own flag
  // enumeration. Reordering the enumerators of a flag type therefore changes what a stored number
  // means.
  o._optExtensions.insert(ordinal(flag));
  return o;
}

// Reads the level without requiring optimiser settings to be present: a record without them counts
// as level 0, the same answer that an explicit -O0 gives.
template <typename Core> std::int64_t optimizeLevel(const options::Options<Core>& o) {
  return o._optOptimizeLevel ? o._optOptimizeLevel->optLevel : 0;
}

// A record without optimiser settings counts as optimised for space, which agrees with the default
// named in the help of --space.
template <typename Core> options::OptKind optimizeKind(const options::Options<Core>& o) {
  return o._optOptimizeLevel ? o._optOptimizeLevel->optKind : options::OptKind::OptSpace;
}

// ---------------------------------------------------------------------------
// Argument readers. Each reads the whole argument; a rejection is the parse
// error's text.

// -O: exactly one of 0, 1 and 2.
cli::Reader<std::int64_t> optimizeLevelReader();

// --interpreter: mi2, mi or console, letter case ignored.
cli::Reader<options::Interpreter> interpreterReader();

// --media: a4 or letter, letter case ignored.
cli::Reader<options::PaperSize> mediaReader();

// --extra-memory: 0xSTART-0xEND, each address modulo 2^64, the end not
// below the start.
using AddressRange = std::pair<std::uint64_t, std::uint64_t>;
// This is a bare parser and not a cli::Reader like its neighbours, so extraMemoryOption wraps it
// with options::optionArgParse before use.
parse::Parser<AddressRange> hexRangeParser();

// --rtattr: NAME=VALUE, the value an identifier or a double-quoted string.
cli::Reader<std::pair<std::string, std::string>> runtimeAttributeReader();

// An unsigned integer literal (decimal, 0x hexadecimal, 0b binary or 0
// octal), modulo 2^64.
cli::Reader<std::uint64_t> naturalNumber64Reader();

// A file name: any text but the empty one, taken as it is.
cli::Reader<std::string> fileNameReader();

// A macro name of -D or -U: any text but the empty one, taken as it is.
cli::Reader<std::string> macroNameReader();

// -W: one or more characters; -M: any characters, none included.
cli::Reader<std::string> warningReader();
cli::Reader<std::string> dependencyReader();

// The values whose names (letter case ignored) the argument may be, tried
// in the given order; the first that matches is taken.
template <typename T>
cli::Reader<T> keywordReader(const std::vector<std::pair<std::string, T>>& keywords) {
  // The order of the keywords matters when one begins another. With mi listed before mi2, the
  // argument mi2 would match mi first and leave the 2 unread, so the longer word has to come
  // first.
  std::vector<parse::Parser<T>> alternatives;
  for (const auto& [name, value] : keywords)
    alternatives.emplace_back(parse::withValue(parse::chunkIgnoreCase(name), value));
  return options::optionArgParse(parse::choice(std::move(alternatives)));
}

// ---------------------------------------------------------------------------
// Entry kinds that the option definitions share

// A switch, given at most once, whose update applies `set` when it is given.
template <typename Core, typename Set> OptionEntry<Core> switchEntry(cli::Mods mods, Set set) {
  using O = options::Options<Core>;
  // The bool is ignored because the update runs just when the switch is given. Without the switch
  // the field keeps its default or what a later entry wrote, which is the difference from
  // flagEntry.
  return options::appswitch<O>([set](bool, O o) { return set(std::move(o)); },
                               cli::switchFlag(std::move(mods)));
}

// A switch, given at most once, that always writes whether it was given.
template <typename Core, typename Accessor>
OptionEntry<Core> flagEntry(cli::Mods mods, Accessor field) {
  using O = options::Options<Core>;
  // An absent switch writes false. A default of true in the starting record, or a true written by
  // an entry that stands later in the grammar, is therefore lost; use switchEntry where such a
  // value has to survive.
  return options::appopt<O, bool>(
      [field](bool given, O o) { return field.replace(given, std::move(o)); },
      cli::switchFlag(std::move(mods)));
}

// A switch, given at most once, that writes its constant whether given or
// not (a member of a pair whose first member decides when neither is given).
template <typename Core, typename Accessor, typename T>
OptionEntry<Core> constantEntry(cli::Mods mods, Accessor field, T value) {
  using O = options::Options<Core>;
  // The parsed bool is dropped on purpose: the member of the pair that is chosen decides the
  // value. Used alone, outside cli::alt, this entry would write its constant on a command line
  // that does not mention it.
  return options::appopt<O, bool>(
      [field, value](bool, O o) { return field.replace(value, std::move(o)); },
      cli::switchFlag(std::move(mods)));
}

// A text option, given at most once, whose argument `set` stores.
template <typename Core, typename Set> OptionEntry<Core> textEntry(cli::Mods mods, Set set) {
  using O = options::Options<Core>;
  // The argument is moved through to set, which takes the text and the record and returns the
  // changed record. The text is not checked here, so an option that must refuse an empty name
  // belongs in fileNameEntry.
  return options::appopt<O, std::string>(
      [set](std::string v, O o) { return set(std::move(v), std::move(o)); },
      cli::strOption(std::move(mods)));
}

// A text option naming a file: an empty name is refused as it is read.
template <typename Core, typename Set> OptionEntry<Core> fileNameEntry(cli::Mods mods, Set set) {
  using O = options::Options<Core>;
  // Differs from textEntry in the reader alone. Refusing the name while it is read makes it a
  // usage error of the option itself, before an update has run.
  return options::appopt<O, std::string>(
      [set](std::string v, O o) { return set(std::move(v), std::move(o)); },
      cli::option(fileNameReader(), std::move(mods)));
}

// A repeatable text option whose arguments, each changed by `transform`, go
// in front of a list field in command-line order: what prepending them one
// at a time from the last to the first gives, built in one pass.
template <typename Core, typename Accessor, typename Transform>
OptionEntry<Core> prependingEntry(cli::Mods mods, Accessor field, Transform transform,
                                  cli::Reader<std::string> reader = cli::str()) {
  using O = options::Options<Core>;
  // many collects the arguments first, so the whole option becomes a single update. With -I a -I b
  // and a list that already holds c, the result is a, b, c.
  return cli::many(cli::option(std::move(reader), std::move(mods)))
      .map([field, transform](std::vector<std::string> values) -> cli::Update<O> {
        // The update owns the collected values and does not change them, so the same update can be
        // applied to more than one record.
        return [field, transform, values = std::move(values)](O o) {
          // Without occurrences the record passes through untouched, and the list is not rebuilt.
          if (values.empty())
            return o;
          // This lambda borrows values and transform from the enclosing update, so it must not be
          // kept beyond this call of modify.
          return field.modify(
              [&](std::vector<std::string> list) {
                std::vector<std::string> out;
                // One allocation for both parts: the new values are transformed and stored first,
                // then the old elements are moved in behind them.
                out.reserve(values.size() + list.size());
                for (const std::string& v : values)
                  out.push_back(transform(v));
                // The list was received by value, so its strings can be moved out and not copied.
                std::move(list.begin(), list.end(), std::back_inserter(out));
                return out;
              },
              std::move(o));
        };
      });
}

// The short form for arguments that are stored as typed; it passes an identity transform and
// leaves the reader at its default, cli::str().
template <typename Core, typename Accessor>
OptionEntry<Core> prependingEntry(cli::Mods mods, Accessor field) {
  return prependingEntry<Core>(std::move(mods), field, [](const std::string& v) { return v; });
}

// A repeatable option whose values are appended to a list field one at a
// time from the last to the first, so they end up in reverse command-line
// order.
template <typename Core, typename T, typename Accessor>
OptionEntry<Core> appendingEntry(cli::Parser<T> element, Accessor field) {
  using O = options::Options<Core>;
  // For --rtattr a=1 --rtattr b=2 on an empty list, b=2 is appended first and a=1 second, giving
  // b=2, a=1. Code that looks for the option given last finds it nearer the front.
  return options::multiple<O, T>(
      [field](T v, O o) {
        // modify gives the lambda its own list and stores what is returned. The value v belongs to
        // this one update call, so it can be moved into the list.
        return field.modify(
            [&](auto list) {
              list.push_back(std::move(v));
              return list;
            },
            std::move(o));
      },
      std::move(element));
}

namespace options_detail {

// An optimiser setting: the settings in effect with one field changed.
template <typename Core, typename Change>
options::Options<Core> changeOptimizer(options::Options<Core> o, Change change) {
  // Starts from the settings in effect and not from a fresh OptLevel, so several optimiser options
  // add up. With -O2 --speed one update sets the kind and the other the level, and neither undoes
  // the other.
  options::OptLevel level = options::optimizeSettings(o);
  change(level);
  // Writes the settings back even if the change left them as they were, so after an optimiser
  // option _optOptimizeLevel is present.
  o._optOptimizeLevel = level;
  return o;
}

// A switch on top of changeOptimizer: change receives the OptLevel by reference and edits the
// field it cares about. Without the switch, the optimiser settings are not touched.
template <typename Core, typename Change>
OptionEntry<Core> optimizerSwitch(cli::Mods mods, Change change) {
  return switchEntry<Core>(std::move(mods), [change](options::Options<Core> o) {
    return changeOptimizer(std::move(o), change);
  });
}

} // namespace options_detail

// ---------------------------------------------------------------------------
// Common option builders

// --list-file: the list file is written under exactly the name given,
// whatever -l says; an empty name, which no file can have, is refused.
template <typename Core> OptionEntry<Core> listFileName() {
  using O = options::Options<Core>;
  // Writes the name unconditionally. Together with the test in listFileSwitch this makes the given
  // name win whichever of the two updates runs first.
  return options::appopt<O, std::string>(
      [](std::string name, O o) {
        o._optListFile = options::WithThisName{std::move(name)};
        return o;
      },
      cli::option(fileNameReader(), {.longName = "list-file",
                                     .metavar = "LIST-FILE",
                                     .help = "Generate list file, using given name"}));
}

// Requests assembly output under a name derived from the input file. It overwrites an earlier
// request without a test, so its place after assemblySourceOption in compilerOptionList is what
// lets an explicit name win.
template <typename Core> OptionEntry<Core> assemblySourceSwitch() {
  return switchEntry<Core>(
      {.shortName = 'S',
       .help = "Generate an assembly source file, named by appending '.s' to input file"},
      [](options::Options<Core> o) {
        o._optGenerateSourceFile = options::WithBaseName{};
        return o;
      });
}

// Writes the same field as assemblySourceSwitch. In compilerOptionList this entry stands first, so
// its update runs second: with both -S and --assembly-source out.s the result is out.s.
template <typename Core> OptionEntry<Core> assemblySourceOption() {
  return textEntry<Core>({.longName = "assembly-source",
                          .metavar = "ASSEMBLY-FILE",
                          .help = "Generate an assembly source file, using given name"},
                         [](std::string name, options::Options<Core> o) {
                           o._optGenerateSourceFile = options::WithThisName{std::move(name)};
                           return o;
                         });
}

// --endian ENDIAN: one of `accepted`; the default is only named in the help.
template <typename Core>
OptionEntry<Core> endianOption(translator::clang::Endian defaultEndian,
                               const std::vector<translator::clang::Endian>& accepted) {
  // The accepted words and the words in the help text are built in one loop over the same list, so
  // the two cannot drift apart.
  std::vector<std::pair<std::string, translator::clang::Endian>> keywords;
  std::vector<std::string> names;
  for (translator::clang::Endian e : accepted) {
    keywords.emplace_back(std::string(endianName(e)), e);
    names.push_back(tickify(endianName(e)));
  }
  // The update runs when the option is given. A caller that wants defaultEndian to take effect has
  // to put it into the starting record itself.
  return options::appopt<options::Options<Core>, translator::clang::Endian>(
      [](translator::clang::Endian e, options::Options<Core> o) {
        o._optEndian = e;
        return o;
      },
      cli::option(keywordReader(keywords),
                  {.longName = "endian",
                   .metavar = "ENDIAN",
                   .help = "Endian, one of " + intercalateCommaOr(names) + " (defaults to " +
                           tickify(endianName(defaultEndian)) + ")"}));
}

// --target TARGET: one of `accepted`, recording that a target was given.
template <typename Core>
OptionEntry<Core> targetOption(const std::vector<options::Target>& accepted) {
  // Keywords and help names both come from show, so the spelling a user reads in the help is the
  // one that is matched.
  std::vector<std::pair<std::string, options::Target>> keywords;
  std::vector<std::string> names;
  for (options::Target t : accepted) {
    keywords.emplace_back(show(t), t);
    names.push_back(tickify(show(t)));
  }
  // With a single accepted target the phrase one of would read badly, so that case has its own
  // wording.
  const std::string help = accepted.size() == 1
                               ? "Target system, accepts " + intercalateCommaOr(names) +
                                     " only (defaults to embedded/ROM use, if omitted)"
                               : "Target system, one of " + intercalateCommaOr(names) +
                                     " (defaults to embedded/ROM use, if omitted)";
  return options::appopt<options::Options<Core>, options::Target>(
      [](options::Target t, options::Options<Core> o) {
        o._optTarget = t;
        // Tells a target chosen by the user from one that was merely the default, even when both
        // have the same value. Code that sets _optTarget elsewhere has to decide about this flag
        // too.
        o._optTargetSpecified = true;
        return o;
      },
      cli::option(keywordReader(keywords),
                  {.longName = "target", .metavar = "TARGET", .help = help}));
}

// The count is wrapped in an optional, so the record can tell a given count from none. The number
// is stored as the integer reader delivers it.
template <typename Core> OptionEntry<Core> parallelOption() {
  return options::appopt<options::Options<Core>, std::int64_t>(
      [](std::int64_t count, options::Options<Core> o) {
        return options::optParallel.replace(std::optional<std::int64_t>(count), std::move(o));
      },
      cli::option(cli::integer(), {.longName = "parallel",
                                   .shortName = 'j',
                                   .metavar = "COUNT",
                                   .help = "Number of parallel threads to use"}));
}

// ---------------------------------------------------------------------------
// Translator options

template <typename Core> OptionEntry<Core> outputFileOption() {
  return fileNameEntry<Core>({.longName = "output-file",
                              .shortName = 'o',
                              .metavar = "OUTPUT-FILE",
                              .help = "Name of output file"},
                             [](std::string name, options::Options<Core> o) {
                               o._optOutputFile = std::move(name);
                               return o;
                             });
}

// -l: a list file under the default name, unless --list-file names it (a
// name the user gave is never traded for the default, in either order).
template <typename Core>
OptionEntry<Core>
listFileSwitch(std::string help = "Generate a list file, named like the input file with "
                                  "extension '.lst', in the current directory") {
  return switchEntry<Core>({.shortName = 'l', .help = std::move(help)},
                           [](options::Options<Core> o) {
                             // In translatorOptionList the entry listFileName stands after this
                             // one, so its update has already run and a given name is seen here.
                             // With -l alone the field is still empty and receives the default
                             // name; a list file set in the starting record is kept as well.
                             if (!o._optListFile)
                               o._optListFile = options::WithBaseName{};
                             return o;
                           });
}

// Uses flagEntry, so a run without the option writes false over the starting value.
template <typename Core> OptionEntry<Core> noListHeaderOption() {
  return flagEntry<Core>({.longName = "no-list-header",
                          .help = "Suppress list file header",
                          .visibility = cli::Visibility::Internal},
                         options::optNoListHeader);
}

// One pair of enclosing quotes is removed from the directory, so an argument that still carries
// its quotes names the same directory as one without them. The directories keep command-line
// order, ahead of those in the starting record.
template <typename Core> OptionEntry<Core> includeOption() {
  return prependingEntry<Core>(
      {.shortName = 'I', .metavar = "DIRECTORY", .help = "Include directory"}, options::optInclude,
      [](const std::string& v) { return stripQuoted(v); });
}

// Quotes around the whole definition are removed after macroNameReader has accepted the argument.
// Quotes inside it, as in NAME="x", remain, because the text does not begin with one.
template <typename Core> OptionEntry<Core> defineOption() {
  return prependingEntry<Core>(
      {.shortName = 'D', .metavar = "IDENTIFIER", .help = "Predefine a macro"}, options::optDefine,
      [](const std::string& v) { return stripQuoted(v); }, macroNameReader());
}

// The name is stored as typed, without the quote removal that defineOption does. The undefined
// names go to a list of their own, so the order between -D and -U on the command line is not
// recorded.
template <typename Core> OptionEntry<Core> undefineOption() {
  return prependingEntry<Core>(
      {.shortName = 'U', .metavar = "IDENTIFIER", .help = "#undef a predefined macro"},
      options::optUndefine, [](const std::string& v) { return v; }, macroNameReader());
}

template <typename Core> OptionEntry<Core> debugOption() {
  return options::appswitches<options::Options<Core>>(
      [](bool, options::Options<Core> o) {
        // The bool is ignored and true is written, so repeating -g has no further effect.
        return options::optDebugInfo.replace(true, std::move(o));
      },
      {.longName = "debug", .shortName = 'g', .help = "Produce debugging information"});
}

// --rtattr NAME=VALUE: each pair appended to the runtime attributes.
template <typename Core> OptionEntry<Core> runtimeAttributeOption(std::string help) {
  // Takes the help text as a parameter because the same option serves two purposes: the assembler
  // and compiler define an attribute, while the linker selects a library alternative by it. One
  // option set contains just one of the two forms.
  return appendingEntry<Core>(
      cli::option(runtimeAttributeReader(),
                  {.longName = "rtattr", .metavar = "NAME=VALUE", .help = std::move(help)}),
      options::optRTAttr);
}

template <typename Core> OptionEntry<Core> runtimeAttributeDefineOption() {
  return runtimeAttributeOption<Core>(
      "Define a runtime attribute (identifier or quoted string value accepted)");
}

template <typename Core> OptionEntry<Core> runtimeAttributeSelectOption() {
  return runtimeAttributeOption<Core>("Specify runtime attribute to select specific alternative "
                                      "from library (e.g. printf=float, scanf=nofloat)");
}

// Writes true when given and otherwise leaves the default alone, unlike the flagEntry options.
template <typename Core> OptionEntry<Core> weakSymbolsOption() {
  return switchEntry<Core>(
      {.longName = "weak-symbols", .help = "Make all public symbols entries weak"},
      [](options::Options<Core> o) { return options::optWeakSymbols.replace(true, std::move(o)); });
}

// The 32-bit member stands first and so decides when neither option is given: BitSize 32 is
// written even if the starting record held 64. Swapping the two members would change the default.
template <typename Core> OptionEntry<Core> doubleSizeOption() {
  return cli::alt(
      constantEntry<Core>({.longName = "32bit-doubles",
                           .help = "Make the 'double' data type 32-bits (this is the default)"},
                          options::optDoubleSize, BitSize{32}),
      constantEntry<Core>(
          {.longName = "64bit-doubles", .help = "Make the 'double' data type 64-bits"},
          options::optDoubleSize, BitSize{64}));
}

// Built from switches and not from constants, so with neither option the field is left as the
// starting record has it. The tool's own default for char survives, in contrast to
// doubleSizeOption.
template <typename Core> OptionEntry<Core> charSignednessOption() {
  return cli::alt(
      switchEntry<Core>({.longName = "char-is-signed", .help = "Treat 'char' as a signed type"},
                        [](options::Options<Core> o) {
                          o._optCharIsSigned = true;
                          return o;
                        }),
      switchEntry<Core>({.longName = "char-is-unsigned",
                         .help = "Treat 'char' as an unsigned type (this is the default)"},
                        [](options::Options<Core> o) {
                          o._optCharIsSigned = false;
                          return o;
                        }));
}

// Reused by the option set Burs, so it should not come to depend on settings that exist for the
// compiler alone.
template <typename Core> OptionEntry<Core> preprocessOnlyOption() {
  return flagEntry<Core>({.shortName = 'E', .help = "Stop after preprocessing"},
                         options::optPreprocessOnly);
}

// Records its own flag without looking at -E. The code that reads the flag has to combine the two.
template <typename Core> OptionEntry<Core> printMacroDefinitionsOption() {
  return flagEntry<Core>(
      {.longName = "print-macro-definitions",
       .help = "Print macro definitions in -E mode in addition to normal output"},
      options::optPrintMacroDefinitions);
}

// The argument goes through naturalNumber64Reader, so 0x10 stores 16, 0b100 stores 4 and 010,
// being octal, stores 8. The update itself places no condition on the alignment.
template <typename Core> OptionEntry<Core> alignFunctionsOption() {
  return options::appopt<options::Options<Core>, std::uint64_t>(
      [](std::uint64_t alignment, options::Options<Core> o) {
        o._optAlignFunctions = alignment;
        return o;
      },
      cli::option(naturalNumber64Reader(),
                  {.longName = "align-functions",
                   .metavar = "ALIGNMENT",
                   .help = "Align the start of functions to given alignment"}));
}

// Changes the level and leaves the kind and the inlining settings in place. An explicit -O0
// differs from no option in that it makes the optimiser settings present, though optimizeLevel
// answers 0 for both.
template <typename Core> OptionEntry<Core> optimizeOption() {
  return options::appopt<options::Options<Core>, std::int64_t>(
      [](std::int64_t level, options::Options<Core> o) {
        return options_detail::changeOptimizer(
            std::move(o), [level](options::OptLevel& l) { l.optLevel = level; });
      },
      cli::option(
          optimizeLevelReader(),
          {.shortName = 'O', .metavar = "LEVEL", .help = "Enable optimizer, -O0, -O1 or -O2"}));
}

// Both members are switches on the same field, so with neither given the kind in effect stays.
// Giving --speed alone sets the kind and does not raise the level.
template <typename Core> OptionEntry<Core> optimizeForOption() {
  using options::OptKind;
  return cli::alt(options_detail::optimizerSwitch<Core>(
                      {.longName = "space",
                       .help = "Optimize for space (this is the default, use together with -O)"},
                      [](options::OptLevel& l) { l.optKind = OptKind::OptSpace; }),
                  options_detail::optimizerSwitch<Core>(
                      {.longName = "speed", .help = "Optimize for speed (use together with -O)"},
                      [](options::OptLevel& l) { l.optKind = OptKind::OptSpeed; }));
}

// Sets the flag to true and has no opposite option, so a true in the starting record cannot be
// cleared from the command line.
template <typename Core> OptionEntry<Core> noCrossCallOption() {
  return options_detail::optimizerSwitch<Core>(
      {.longName = "no-cross-call", .help = "Disable cross call optimization"},
      [](options::OptLevel& l) { l.optNoCrossCall = true; });
}

template <typename Core> OptionEntry<Core> noInterproceduralCrossJumpOption() {
  return options_detail::optimizerSwitch<Core>(
      {.longName = "no-interprocedural-cross-jump",
       .help = "Disable interprocedural cross jump optimization"},
      [](options::OptLevel& l) { l.optNoInterproceduralCrossJump = true; });
}

// Each member sets its own flag and does not clear the other. The alternative makes them a choice
// between two, but a starting record that has one flag set keeps it when the other option is
// given.
template <typename Core> OptionEntry<Core> inliningOption() {
  return cli::alt(options_detail::optimizerSwitch<Core>(
                      {.longName = "no-inline", .help = "Disable all function inlining"},
                      [](options::OptLevel& l) { l.optNoInline = true; }),
                  options_detail::optimizerSwitch<Core>(
                      {.longName = "always-inline", .help = "Always inline functions"},
                      [](options::OptLevel& l) { l.optAlwaysInline = true; }));
}

// Stored in a field separate from those of inliningOption and strongInlineOption, so the three can
// be combined; what a combination means is left to the reader of the settings.
template <typename Core> OptionEntry<Core> onlyMarkedAsInlineOption() {
  return options_detail::optimizerSwitch<Core>(
      {.longName = "only-marked-as-inline",
       .help = "Only consider inlining functions marked as 'inline'"},
      [](options::OptLevel& l) { l.optOnlyMarkForInline = true; });
}

template <typename Core> OptionEntry<Core> strongInlineOption() {
  return options_detail::optimizerSwitch<Core>(
      {.longName = "strong-inline", .help = "Always (try to) inline functions marked as 'inline'"},
      [](options::OptLevel& l) { l.optStrongInline = true; });
}

template <typename Core> OptionEntry<Core> inlineOnMatchingCustomTextSectionOption() {
  return options_detail::optimizerSwitch<Core>(
      {.longName = "inline-on-matching-custom-text-section",
       .help = "Only inline custom text section functions when the section names match"},
      [](options::OptLevel& l) { l.optInlineMatchCustomTextSection = true; });
}

template <typename Core> OptionEntry<Core> noPostIncRewritesOption() {
  return flagEntry<Core>({.longName = "no-post-inc-rewrites",
                          .help = "Do not instroduce post-increment style operators",
                          .visibility = cli::Visibility::Internal},
                         options::optNoPostIncRewrites);
}

// The option is worded as a negative and so is the field, which lets flagEntry store the parsed
// bool directly, without inverting it.
template <typename Core> OptionEntry<Core> noVectorSectionsOption() {
  return flagEntry<Core>({.longName = "no-vector-sections",
                          .help = "Discard auto generated interrupt vector sections"},
                         options::optSuppressVectorSection);
}

// Accepts -c and leaves the record unchanged; the entry is there so that the option parses and
// appears in the help.
template <typename Core> OptionEntry<Core> compileOnlySwitch() {
  return switchEntry<Core>(
      {.shortName = 'c', .help = "Generate object file and do not try to link"},
      [](options::Options<Core> o) { return o; });
}

template <typename Core> OptionEntry<Core> semiHostedOption() {
  return flagEntry<Core>({.longName = "semi-hosted", .help = "Enable debug stubs for semi-hosting"},
                         options::optSemiHosting);
}

template <typename Core> OptionEntry<Core> noDataInitTableOption() {
  return flagEntry<Core>(
      {.longName = "no-data-init-table-section",
       .help = "Do not generate any data_init_table section (mainly useful for assembly projects)"},
      options::optSuppressDataInitTables);
}

// The symbols are stored by insert and not appended to a list, so their command-line order is not
// kept.
template <typename Core> OptionEntry<Core> overrideOption() {
  return options::multiple<options::Options<Core>, std::string>(
      [](std::string symbol, options::Options<Core> o) {
        o._optOverride.insert(std::move(symbol));
        return o;
      },
      cli::strOption({.longName = "override",
                      .metavar = "IDENTIFIER",
                      .help = "Override symbol in archive library (treat it as weak)"}));
}

// The positive member stands first, so with neither option the cross reference is written as true
// whatever the starting record says.
template <typename Core> OptionEntry<Core> crossReferenceOption() {
  return cli::alt(
      constantEntry<Core>({.longName = "cross-reference",
                           .help = "Include cross reference and map information in "
                                   "the list file (this is the default)"},
                          options::optCrossReference, true),
      constantEntry<Core>(
          {.longName = "no-cross-reference",
           .help = "Do not include cross reference and map information in the list file"},
          options::optCrossReference, false));
}

// Keeps the path as typed; a leading ~/ is replaced later, when expandDirectories is applied to
// the record.
template <typename Core> OptionEntry<Core> modulePathOption() {
  return textEntry<Core>({.longName = "module-path", .metavar = "PATH", .help = "Module path"},
                         [](std::string path, options::Options<Core> o) {
                           o._optModPath = std::move(path);
                           return o;
                         });
}

// --version: shows the version text and ends the run.
template <typename Core> OptionEntry<Core> versionOption(const ToolArch& toolArch) {
  // infoOption yields no useful value, so it is mapped to an update that changes nothing. That
  // gives it the type of the other entries, and its place in a list has no effect on which field
  // value prevails.
  return cli::infoOption(versionText(toolArch),
                         {.longName = "version", .help = "Display version number"})
      .map([](std::monostate) -> cli::Update<options::Options<Core>> {
        return [](options::Options<Core> o) { return o; };
      });
}

// The base list of the assembler and the compiler. Here listFileSwitch stands before listFileName,
// so the name is stored before -l is applied.
template <typename Core> std::vector<OptionEntry<Core>> translatorOptionList() {
  return {outputFileOption<Core>(),   listFileSwitch<Core>(), listFileName<Core>(),
          noListHeaderOption<Core>(), includeOption<Core>(),  defineOption<Core>(),
          undefineOption<Core>(),     debugOption<Core>()};
}

template <typename Core> std::vector<OptionEntry<Core>> assemblerOptionList() {
  return {runtimeAttributeDefineOption<Core>(), weakSymbolsOption<Core>()};
}

// Added after translatorOptionList in the compiler's set. The optimiser entries may stand in any
// order among themselves because each update edits fields of its own, but assemblySourceOption has
// to stay ahead of assemblySourceSwitch.
template <typename Core> std::vector<OptionEntry<Core>> compilerOptionList() {
  return {doubleSizeOption<Core>(),
          charSignednessOption<Core>(),
          preprocessOnlyOption<Core>(),
          printMacroDefinitionsOption<Core>(),
          alignFunctionsOption<Core>(),
          optimizeOption<Core>(),
          optimizeForOption<Core>(),
          noCrossCallOption<Core>(),
          noInterproceduralCrossJumpOption<Core>(),
          inliningOption<Core>(),
          onlyMarkedAsInlineOption<Core>(),
          strongInlineOption<Core>(),
          inlineOnMatchingCustomTextSectionOption<Core>(),
          runtimeAttributeDefineOption<Core>(),
          weakSymbolsOption<Core>(),
          noPostIncRewritesOption<Core>(),
          noVectorSectionsOption<Core>(),
          compileOnlySwitch<Core>(),
          assemblySourceOption<Core>(),
          assemblySourceSwitch<Core>()};
}

// Writes the field that silentOption also writes. The two do not compete, because this one is in
// the linker's set and the other in the debuggers' sets.
template <typename Core> OptionEntry<Core> verboseOption() {
  return switchEntry<Core>({.longName = "verbose", .help = "Generate more detailed output"},
                           [](options::Options<Core> o) {
                             return options::optVerbose.replace(options::Verbosity::Verbose,
                                                                std::move(o));
                           });
}

// Built separately and not from translatorOptionList: the linker's set takes the output file, list
// header and debug entries but no -l, --list-file, -I, -D or -U.
template <typename Core> std::vector<OptionEntry<Core>> linkerOptionList() {
  return {
      outputFileOption<Core>(),     noListHeaderOption<Core>(),           debugOption<Core>(),
      semiHostedOption<Core>(),     noDataInitTableOption<Core>(),        overrideOption<Core>(),
      crossReferenceOption<Core>(), runtimeAttributeSelectOption<Core>(), verboseOption<Core>()};
}

// ---------------------------------------------------------------------------
// Debugger and other tool options

template <typename Core> OptionEntry<Core> noHomeInitOption(const ToolArch& toolArch) {
  return switchEntry<Core>({.longName = "nh", .help = noHomeInitHelp(toolArch)},
                           [](options::Options<Core> o) {
                             o._optInitDB = options::InitDB::InitDBLocal;
                             return o;
                           });
}

template <typename Core> OptionEntry<Core> noInitOption(const ToolArch& toolArch) {
  return switchEntry<Core>({.longName = "nx", .help = noInitHelp(toolArch)},
                           [](options::Options<Core> o) {
                             // An empty optional stands for reading no initialisation file, so it
                             // must not be treated as a setting that was merely left out.
                             o._optInitDB = std::nullopt;
                             return o;
                           });
}

// The commands keep command-line order: -e a -e b stores a before b, ahead of commands already in
// the starting record. The short letter e is shared with exportFilesOption, which is in a
// different option set.
template <typename Core> OptionEntry<Core> evalCommandOption() {
  return prependingEntry<Core>({.longName = "eval-command",
                                .shortName = 'e',
                                .metavar = "COMMAND",
                                .help = "Execute a single command (can be specified many times)"},
                               options::optExecute);
}

template <typename Core> OptionEntry<Core> ttyOption() {
  return textEntry<Core>({.longName = "tty",
                          .shortName = 't',
                          .metavar = "TTY",
                          .help = "Use TTY for input/output by the program being debugged"},
                         [](std::string tty, options::Options<Core> o) {
                           o._optTTY = std::move(tty);
                           return o;
                         });
}

template <typename Core> OptionEntry<Core> batchOption() {
  return switchEntry<Core>(
      {.longName = "batch", .help = "Exit after processing options"},
      [](options::Options<Core> o) { return options::optBatch.replace(true, std::move(o)); });
}

template <typename Core> OptionEntry<Core> loggingEnableOption() {
  return switchEntry<Core>(
      {.longName = "logging-enable", .help = "Enable logging from start"},
      [](options::Options<Core> o) { return options::optLogging.replace(true, std::move(o)); });
}

// Also turns logging on, so --logging-enable is not needed beside it. The logging options write
// just true to _optLogging, so their order does not matter.
template <typename Core> OptionEntry<Core> loggingToFileOption() {
  return fileNameEntry<Core>({.longName = "logging-to-file",
                              .metavar = "PATH",
                              .help = "Enable logging from start to specified file"},
                             [](std::string path, options::Options<Core> o) {
                               o._optLogging = true;
                               o._optLoggingToFile = std::move(path);
                               return o;
                             });
}

template <typename Core> OptionEntry<Core> loggingOverwriteOption() {
  return switchEntry<Core>(
      {.longName = "logging-overwrite", .help = "Enable logging from start and overwrite the file"},
      [](options::Options<Core> o) {
        // Implies logging too, but leaves _optLoggingToFile alone: overwriting does not choose a
        // file.
        o._optLogging = true;
        o._optLoggingOverwrite = true;
        return o;
      });
}

template <typename Core> OptionEntry<Core> silentOption() {
  return switchEntry<Core>(
      {.longName = "silent", .help = "Generate less messages"}, [](options::Options<Core> o) {
        return options::optVerbose.replace(options::Verbosity::Silent, std::move(o));
      });
}

// Writes the interpreter when the option is given; the default named in the help is a plain text
// and has to be kept in step with the starting record by hand.
template <typename Core> OptionEntry<Core> interpreterOption() {
  return options::appopt<options::Options<Core>, options::Interpreter>(
      [](options::Interpreter i, options::Options<Core> o) {
        return options::optInterpreter.replace(i, std::move(o));
      },
      cli::option(interpreterReader(),
                  {.longName = "interpreter",
                   .shortName = 'i',
                   .metavar = "INTERPRETER",
                   .help = "Select command interpreter, one of 'Console', 'MI' or 'MI2' (defaults "
                           "to 'Console')"}));
}

// --extra-memory HEX-RANGE: the range put in front of the extra memories.
template <typename Core> OptionEntry<Core> extraMemoryOption() {
  return options::appopt<options::Options<Core>, AddressRange>(
      [](AddressRange range, options::Options<Core> o) {
        // hexRangeParser has already reduced and ordered the addresses, so 0x1000-0x1fff arrives
        // as the pair 4096 and 8191 and goes in front of the ranges in the starting record.
        o._optExtraMemory.insert(o._optExtraMemory.begin(), range);
        return o;
      },
      cli::option(options::optionArgParse(hexRangeParser()),
                  {.longName = "extra-memory",
                   .metavar = "HEX-RANGE",
                   .help = "Additional memory ranges to create (simulator use)"}));
}

template <typename Core> OptionEntry<Core> stopOnProgramRunOption() {
  return flagEntry<Core>({.longName = "stop-on-program-run",
                          .help = "Stop and take control immediately when program is started"},
                         options::optStopOnProgramRun);
}

template <typename Core> OptionEntry<Core> terminateOnProgramExitOption() {
  return options::appopt<options::Options<Core>, bool>(
      [](bool given, options::Options<Core> o) {
        // _optTerminateOnExit is written in both cases, but the breakpoint flag just when the
        // option is given, so an absent option does not cancel a separate --exit-breakpoint.
        o._optTerminateOnExit = given;
        if (given)
          o._optExitBreakpoint = true;
        return o;
      },
      cli::switchFlag(
          {.longName = "terminate-on-program-exit",
           .help =
               "Terminate execution of debugger if debuggee exits (implies --exit-breakpoint)"}));
}

// Writes false when absent, so it has to stand after terminateOnProgramExitOption: its update then
// runs first, and the implied true is written over that false.
template <typename Core> OptionEntry<Core> exitBreakpointOption() {
  return flagEntry<Core>({.longName = "exit-breakpoint",
                          .help = "Insert a breakpoint at 'exit()' to detect program termination"},
                         options::optExitBreakpoint);
}

// The default in the help is read from a default-constructed record, not from the defaults that a
// program hands to handleOptions. A program with another default port would still show this one.
template <typename Core> OptionEntry<Core> portOption() {
  return options::appopt<options::Options<Core>, std::int64_t>(
      [](std::int64_t port, options::Options<Core> o) {
        return options::optPort.replace(port, std::move(o));
      },
      cli::option(cli::integer(),
                  {.longName = "port",
                   .shortName = 'p',
                   .metavar = "PORT-NUMBER",
                   .help = "Port number, defaults to " +
                           tickify(std::to_string(options::Options<Core>{}._optPort))}));
}

template <typename Core> OptionEntry<Core> disableWebServerOption() {
  // The reader is switchReverse, so the bool is already the value for the web server field and is
  // stored without a negation here.
  return options::appopt<options::Options<Core>, bool>(
      [](bool on, options::Options<Core> o) {
        return options::optWebServer.replace(on, std::move(o));
      },
      options::switchReverse(
          {.longName = "disable-web-server", .help = "Do not start any web server"}));
}

template <typename Core> OptionEntry<Core> mediaOption() {
  return options::appopt<options::Options<Core>, options::PaperSize>(
      [](options::PaperSize size, options::Options<Core> o) {
        return options::optMedia.replace(size, std::move(o));
      },
      cli::option(mediaReader(), {.longName = "media",
                                  .metavar = "MEDIA",
                                  .help = "Media, one of 'A4' or 'Letter', defaults to 'A4'"}));
}

template <typename Core> OptionEntry<Core> privateOption() {
  return flagEntry<Core>({.longName = "private", .help = "Private program barcode"},
                         options::optPrivate);
}

// Shares its short letter with evalCommandOption. The two must not be put into one option set,
// where -e would have two meanings.
template <typename Core> OptionEntry<Core> exportFilesOption() {
  return fileNameEntry<Core>(
      {.longName = "export-files",
       .shortName = 'e',
       .metavar = "FILE",
       .help = "Base name of export files (defaults to base name of input file)"},
      [](std::string name, options::Options<Core> o) {
        o._optExportsFile = std::move(name);
        return o;
      });
}

// The part common to both debugger sets. The interpreter and initialisation-file entries are added
// in optionSets, because the latter need the tool for their help texts.
template <typename Core> std::vector<OptionEntry<Core>> debuggerOptionList() {
  return {evalCommandOption<Core>(),   ttyOption<Core>(),           batchOption<Core>(),
          loggingEnableOption<Core>(), loggingToFileOption<Core>(), loggingOverwriteOption<Core>(),
          silentOption<Core>()};
}

template <typename Core> std::vector<OptionEntry<Core>> debuggerTargetOptionList() {
  // The order of the last two is significant: --terminate-on-program-exit alone must end with
  // _optExitBreakpoint true, and it does because its update runs after the one of
  // exitBreakpointOption.
  return {extraMemoryOption<Core>(), stopOnProgramRunOption<Core>(),
          terminateOnProgramExitOption<Core>(), exitBreakpointOption<Core>()};
}

// ---------------------------------------------------------------------------
// Option sets and the command line

// The version request and the option lists of the tool's kind and
// architecture, in grammar order; an internal error for a pair that has none.
template <typename Core>
std::vector<OptionEntry<Core>>
optionSets(const ToolArch& toolArch, std::source_location where = std::source_location::current());

// The entries in sequence, yielding `start` with their updates applied from
// the last entry to the first: where two entries write one field, the one
// that stands earlier prevails.
template <typename Core>
cli::Parser<options::Options<Core>> optionsParser(const std::vector<OptionEntry<Core>>& entries,
                                                  options::Options<Core> start) {
  return cli::sequence(entries).map(
      [start = std::move(start)](std::vector<cli::Update<options::Options<Core>>> updates) {
        // Starts from a copy, so the defaults held by the parser stay intact and the parser can be
        // run again with the same result.
        options::Options<Core> o = start;
        // For entries A and B that both write one field, B runs first and A then overwrites it. An
        // update that tests a field, like the one of -l, sees what the later entries have written.
        for (auto update = updates.rbegin(); update != updates.rend(); ++update)
          o = (*update)(std::move(o));
        return o;
      });
}

// The whole grammar: the option sets, the extra entries, the file-argument
// entry and the help request, over the defaults.
template <typename Core>
cli::Parser<options::Options<Core>> commandLineGrammar(const ToolArch& toolArch,
                                                       options::Options<Core> defaults,
                                                       const std::vector<OptionEntry<Core>>& extra,
                                                       const OptionEntry<Core>& fileEntry) {
  // The default location argument is evaluated here, so a pair without option sets is reported
  // with this line and not with that of the program calling handleOptions.
  std::vector<OptionEntry<Core>> entries = optionSets<Core>(toolArch);
  // Extra entries come after the tool's own, so their updates run earlier and a tool entry that
  // writes the same field prevails. The file entry comes last and its update runs first of all.
  entries.insert(entries.end(), extra.begin(), extra.end());
  entries.push_back(fileEntry);
  return cli::withHelp(optionsParser(entries, std::move(defaults)));
}

// The version text serves here as well as in --version, so both show the same wording.
inline cli::ParserInfo parserInfo(const ToolArch& toolArch) {
  return {versionText(toolArch), usageDescription(toolArch), 1};
}

// Parses the process's command line. Help, version and usage errors end the
// program (an ExitRequest) instead of returning.
template <typename Core>
std::pair<options::Options<Core>, std::vector<std::string>>
handleOptions(const ToolArch& toolArch, options::Options<Core> defaults,
              const std::vector<OptionEntry<Core>>& extra, const OptionEntry<Core>& fileEntry) {
  const auto grammar = commandLineGrammar<Core>(toolArch, std::move(defaults), extra, fileEntry);
  options::Options<Core> o =
      cli::execParser(grammar, parserInfo(toolArch), programFileName(), processArguments());
  // Copied before the record is moved into the result. The caller receives the file names twice,
  // in the record's _fileArguments and as the second member of the pair.
  std::vector<std::string> files = o._fileArguments;
  return {std::move(o), std::move(files)};
}

namespace options_detail {

// Which option set a tool kind and architecture receive.
enum class OptionSet : std::uint8_t {
  Assembler,
  Linker,
  Compiler,
  DebuggerNut,
  DebuggerTarget,
  Quenloiler,
  Barcode,
  Pendra,
  VersionOnly,
  Burs,
  InstrGen,
  HunkTool,
};

// Gives an empty result, not an error, for a pair without option sets, so the caller can report it
// with its own location. It does not depend on Core and is therefore an ordinary function.
std::optional<OptionSet> optionSetOf(const ToolArch& toolArch);

// Takes the first list by value and extends it, so a temporary is moved in and not copied. The
// order, a before b, carries over into which entry prevails.
template <typename Core>
std::vector<OptionEntry<Core>> concat(std::vector<OptionEntry<Core>> a,
                                      const std::vector<OptionEntry<Core>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

} // namespace options_detail

template <typename Core>
std::vector<OptionEntry<Core>> optionSets(const ToolArch& toolArch, std::source_location where) {
  using options_detail::concat;
  using options_detail::OptionSet;
  const std::optional<OptionSet> set = options_detail::optionSetOf(toolArch);
  // unconfiguredTool does not return, so set holds a value from here on.
  if (!set)
    unconfiguredTool(toolArch, where);
  const OptionEntry<Core> version = versionOption<Core>(toolArch);
  // The switch has a case for each OptionSet value and no default, so a compiler that checks
  // enumerations can point out a value added without a case.
  switch (*set) {
  case OptionSet::Assembler:
    return concat(concat<Core>({version}, translatorOptionList<Core>()),
                  assemblerOptionList<Core>());
  case OptionSet::Linker: return concat<Core>({version}, linkerOptionList<Core>());
  case OptionSet::Compiler:
    return concat(concat<Core>({version}, translatorOptionList<Core>()),
                  compilerOptionList<Core>());
  case OptionSet::DebuggerNut:
    // The Nut and target debuggers share this beginning and differ in what follows: port and web
    // server for the one, memory ranges and program-exit handling for the other.
    return concat(concat<Core>({version, interpreterOption<Core>(),
                                noHomeInitOption<Core>(toolArch), noInitOption<Core>(toolArch)},
                               debuggerOptionList<Core>()),
                  {portOption<Core>(), disableWebServerOption<Core>()});
  case OptionSet::DebuggerTarget:
    return concat(concat<Core>({version, interpreterOption<Core>(),
                                noHomeInitOption<Core>(toolArch), noInitOption<Core>(toolArch)},
                               debuggerOptionList<Core>()),
                  debuggerTargetOptionList<Core>());
  case OptionSet::Quenloiler:
    return {version,
            outputFileOption<Core>(),
            listFileSwitch<Core>(),
            listFileName<Core>(),
            noListHeaderOption<Core>(),
            includeOption<Core>()};
  case OptionSet::Barcode:
    return {version, mediaOption<Core>(), privateOption<Core>(), includeOption<Core>()};
  case OptionSet::Pendra: return {version, exportFilesOption<Core>()};
  case OptionSet::VersionOnly: return {version};
  case OptionSet::Burs: return {modulePathOption<Core>(), preprocessOnlyOption<Core>(), version};
  case OptionSet::InstrGen: return {modulePathOption<Core>(), version};
  case OptionSet::HunkTool: return {outputFileOption<Core>(), version};
  }
  // The cases above all return, so this is reached just for a value outside the enumeration. Being
  // a call that does not return, it also spares the function a final return value.
  unconfiguredTool(toolArch, where);
}

} // namespace vornale::common

// Supplies the names for the single enumerator, so that NoExtensions can stand where a tool's flag
// enumeration is expected. A new enumerator needs its name here, in declaration order, and a
// longer array. The specialisation has to be visible before the first use that would instantiate
// EnumInfo for this type.
template <> struct vornale::common::EnumInfo<vornale::common::NoExtensions> {
  static constexpr std::string_view typeName = "NoExtensions";
  static constexpr std::array<std::string_view, 1> names = {"NoExtensions"};
};
