#pragma once
// ROM pages and module descriptions that the end-to-end tests build modules
// from with the module tool.

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::e2e {

using Words = std::vector<std::uint16_t>;

// The HP-41 page checksum: the sum of words 0 to 4094 with end-around
// carry in 10 bits, negated.
Words withChecksum(Words words);

// A page exporting XROM 5 with the machine-code functions DEMO (at 0x020)
// and HI (at 0x030): names below the entry points in display codes, the
// last character marked with 0x80.
Words fatPage();

// A page without functions whose words count up.
Words plainPage();

// The ROM file of a page image: two bytes a word, high byte first.
std::string romBytes(const Words& words);

// A page of a module description.
struct DescribedPage {
  std::string name{};
  std::string identity{};
  // A page number or "Any".
  std::string page{};
  int bank = 1;
  int bankGroup = 0;
  bool ram = false;
  bool fat = false;
};

// What a module description says of a module.
struct ModuleDescription {
  std::string format = "MOD1";
  std::string title{};
  std::string author{};
  int hardware = 0;
  // The extended-memory blocks the module brings.
  int xmemModules = 0;
  std::vector<DescribedPage> pages{};
};

// The XML text of a module description.
std::string descriptionText(const ModuleDescription& module);

// The description of the module "Game" by Ann in `format` whose pages,
// named `names`, sit at pages 8 up and have function address tables.
std::string description(const std::string& format, const std::vector<std::string>& names);

class ScratchDirectory;

// The inputs of a linker run of one page into the module page.mod: the
// object page.o that gorvel makes of page.s (which stays beside it, with no
// list file), the rules page.scm and the description page.moddesc.
void writeOnePageLink(const ScratchDirectory& dir);

// The module file that pendra builds, in a directory of its own, from the
// description text and one ROM page file per page; a failed build raises
// std::runtime_error with pendra's report.
std::string builtModule(const std::string& descriptionText, const std::vector<Words>& pages);

} // namespace vornale::e2e
