/*
 * Builds the command-line entries of the Ravivo target, each pairing a way of reading its argument
 * with an update that takes a NutOptions and gives it back with one field changed. Options absent
 * from the command line thus leave their fields as they were in the NutOptions the parser starts
 * from. The defaults passed in here feed only the help text, so a caller has to start the parser
 * from the same values for the help to be true. The module names come from the board list, which
 * serves both the keyword reader and the help.
 */
#include "translator/target/nut/ravivo/options.hpp"

#include "common/options.hpp"
#include "common/parse_util.hpp"

namespace vornale::translator::target::nut::ravivo {

namespace {

namespace options = common::options;
namespace parse = common::parse;
using common::options::Ravivo;

// Reads one character and gives 0 to 15; 'a' and 'A' both give 10. Both page options build on it,
// one taking a single digit and the other a run of them.
parse::Parser<std::int64_t> pageDigit() {
  return parse::map(parse::hexDigitChar(),
                    [](char32_t c) { return common::hexDigitVal<std::int64_t>(c); });
}

NutOptionEntry moduleOption(const NutOptions& defaults, const std::vector<RavivoModule>& boards) {
  std::vector<std::pair<std::string, Ravivo>> keywords;
  std::vector<std::string> names;
  for (const RavivoModule& board : boards) {
    // The reader matches the bare name, while the ticks added below are for the help only and must
    // not get into the keywords.
    keywords.emplace_back(moduleName(board), board.variant);
    names.push_back(common::tickify(moduleName(board)));
  }
  return options::appopt<NutOptions, Ravivo>(
      [](Ravivo variant, NutOptions o) {
        return options::optRavivoModule.replace(variant, std::move(o));
      },
      common::cli::option(
          common::keywordReader(keywords),
          {.longName = "module",
           .metavar = "RAVIVO-MODULE",
           .help = "Ravivo module, one of " + common::intercalateCommaOr(names) + " (defaults to " +
                   common::tickify(common::show(defaults._optRavivoModule)) + ")"}));
}

// One hex digit can name any of the pages 0 to 15, so the argument is a digit and not a number:
// "10" is refused at its second character instead of being read as sixteen or ten.
NutOptionEntry startPageOption(const NutOptions& defaults) {
  return options::appopt<NutOptions, std::int64_t>(
      [](std::int64_t page, NutOptions o) {
        return options::optStartPage.replace(page, std::move(o));
      },
      common::cli::option(options::optionArgParse(pageDigit()),
                          {.longName = "start-page",
                           .metavar = "NUMBER",
                           .help = "Page to start loading at (defaults to " +
                                   common::tickify(std::to_string(defaults._optStartPage)) + ")"}));
}

// Every digit is a page of its own, so "8A" gives pages 8 and 10. Order and duplicates are kept,
// as in "0f0" giving 0, 15, 0, and parse::some demands at least one digit, so an empty argument is
// an error.
NutOptionEntry lockPagesOption() {
  return options::appopt<NutOptions, std::vector<std::int64_t>>(
      [](std::vector<std::int64_t> pages, NutOptions o) {
        return options::optLockPages.replace(std::move(pages), std::move(o));
      },
      common::cli::option(
          options::optionArgParse(parse::some(pageDigit())),
          {.longName = "lock-pages",
           .metavar = "HEX-DIGITS",
           .help = "Pages that are to be left available (string of individual hex digits)"}));
}

} // namespace

std::vector<NutOptionEntry> loxwenOptions(const NutOptions& defaults,
                                          const std::vector<RavivoModule>& boards) {
  return {
      moduleOption(defaults, boards),
      startPageOption(defaults),
      lockPagesOption(),
      options::appopt<NutOptions, bool>(
          [](bool mpasmx, NutOptions o) {
            // The switch is reversed: giving --vornale-source passes false here and so turns
            // _optMpasmx off.
            return options::optMpasmx.replace(mpasmx, std::move(o));
          },
          options::switchReverse({.longName = "vornale-source",
                                  .help = "Generate experimental single source output"})),
      common::fileNameEntry<CPU>({.longName = "output-file",
                                  .shortName = 'o',
                                  .metavar = "OUTPUT-FILE",
                                  .help = "Name of output file (valid only for experimental single "
                                          "source output)"},
                                 [](std::string file, NutOptions o) {
                                   o._optOutputFile = std::move(file);
                                   return o;
                                 }),
      common::fileNameEntry<CPU>(
          {.longName = "signature-file",
           .metavar = "NAME",
           .help = "Name of the signature file (defaults to 'sgnature.asm')"},
          [](std::string file, NutOptions o) {
            // Without the option the field keeps its starting value; the default name in the help
            // is not filled in here.
            o._optSignature = std::move(file);
            return o;
          }),
      common::flagEntry<CPU>({.longName = "lowercase-romimg-pages",
                              .help = "Use lowercase page numbers (defaults to upper case)"},
                             options::optLowercase),
  };
}

} // namespace vornale::translator::target::nut::ravivo
