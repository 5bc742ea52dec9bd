/*
 * Pairs five command-line options with the NutOptions fields that their values go into. Nothing is
 * parsed here: a caller hands the entries to an options parser, which starts from some NutOptions
 * value and gives back the changed one. Three entries name just the field, while the fat and
 * prefix entries pass a function that returns the options with one field replaced.
 */
#include "translator/target/nut/rpn/compiler/options.hpp"

#include "common/options.hpp"

namespace vornale::translator::target::nut::rpn::compiler {

std::vector<NutOptionEntry> optionsRPN() {
  namespace options = common::options;
  return {
      common::appendingEntry<CPU>(
          common::cli::strOption({.longName = "xeq-from-rom",
                                  .metavar = "LABEL-LIST",
                                  .help = "Specify XEQ global labels to keep as is (not change to "
                                          "XROM calls, space separated list)"}),
          options::optXEQROM),
      common::flagEntry<CPU>(
          {.longName = "rpn-output", .help = "Expecting a .raw file, generate RPN source output"},
          options::optRPNOutput),
      common::flagEntry<CPU>({.longName = "raw-output", .help = "generate .raw output"},
                             options::optRawOutput),
      options::appopt<NutOptions, bool>(
          [](bool fat, NutOptions o) { return options::optFAT.replace(fat, std::move(o)); },
          options::switchReverse(
              {.longName = "no-fat",
               .help = "Omit auto generation of function address table entry (fat)"})),
      common::textEntry<CPU>({.longName = "prefix-labels",
                              .metavar = "PREFIX",
                              .help = "Prefix created assembler labels"},
                             [](std::string prefix, NutOptions o) {
                               // The lambda owns both arguments, so it can move them on without
                               // copying the text or the options.
                               return options::optPrefix.replace(std::move(prefix), std::move(o));
                             }),
  };
}

} // namespace vornale::translator::target::nut::rpn::compiler
