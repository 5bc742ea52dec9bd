#pragma once
// The XROM layout of a calculator module: the functions that its pages export through
// their function address tables (FATs), primary and secondary, under which
// XROM numbers; and the XROM allocation summary of the list files and of
// the module tool.

#include "common/bytes.hpp"
#include "common/options/record.hpp"
#include "common/pretty.hpp"
#include "file/nut/mod_file.hpp"
#include "translator/target/nut/rpn/xrom.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The title of the plug-in and every function that the FATs of its pages
// 0x3000 and 0x5000 to 0xF000 export; with `noSecondaries` the secondary
// FATs are not read. A module that cannot be placed, a bad secondary FAT
// header or chain, or an RPN entry that does not go to a text label gives
// every page's error text, in page order.
std::expected<target::nut::rpn::XROMDef, std::vector<std::string>>
xromLayout(bool noSecondaries, const file::nut::Plugin& plugin);

template <typename Core>
std::expected<target::nut::rpn::XROMDef, std::vector<std::string>>
xromLayout(const common::options::Options<Core>& options, const file::nut::Plugin& plugin) {
  return xromLayout(options._optNoSecondaries, plugin);
}

// One FAT entry read: its name and kind, its address and how it is reached.
using XROMFunction = std::pair<target::nut::rpn::XROMKey, target::nut::rpn::XROMValue>;

// The layout together with every entry that the FATs hold, in page and
// table order: where two entries share a name and kind the layout keeps
// one (the export file's), the list keeps both.
struct XROMFunctions {
  target::nut::rpn::XROMDef def;
  std::vector<XROMFunction> listed;
};

// The same reading as xromLayout, with the list of every entry.
std::expected<XROMFunctions, std::vector<std::string>>
xromFunctions(bool noSecondaries, const file::nut::Plugin& plugin);

// One warning for each name and kind that two or more entries share,
// naming their XROM numbers and the one the export file keeps.
std::vector<std::string> sharedNameWarnings(const XROMFunctions& functions);

// A list-file section: its title box and its text.
using ListSectionContent = std::pair<common::ByteBuilder, common::pretty::Doc>;

// The "XROM allocation summary": a heading line, a rule and one row per
// function (the primary ones by XROM numbers, then the secondary machine-
// code ones by secondary function number), addresses printed by `adr` in a
// column of w + 1 characters. Nothing for an empty layout.
std::optional<ListSectionContent> xromSummary(const target::nut::rpn::XROMEntries& entries,
                                              const common::pretty::AddressPrinter& adr, int w);
// The same of a list of entries, which may share names: a row each.
std::optional<ListSectionContent> xromSummary(const std::vector<XROMFunction>& entries,
                                              const common::pretty::AddressPrinter& adr, int w);
// The same with the address printer and width of the list file.
std::optional<ListSectionContent> xromSummary(const target::nut::rpn::XROMDef& def,
                                              const common::pretty::PContext& context);
// The rows of every entry of the FATs.
std::optional<ListSectionContent> xromSummary(const XROMFunctions& functions,
                                              const common::pretty::PContext& context);

} // namespace vornale::translator::linker
