#pragma once
// The reachability walk of tree shaking: from the link's own objects and
// the root names it resolves every name it meets against the definitions
// of all inputs, takes the defining objects and archive members into the
// link, follows their relocations to the sections they reach, resolves the
// formatter entry points last, and finally prunes every kept object to
// what was reached.

#include "common/bytes.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"
#include "linker/inputs/link_inputs.hpp"
#include "linker/shake/definitions.hpp"
#include "linker/shake/runtime_attributes.hpp"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// What the walk takes from the options and the link.
struct WalkSettings {
  DefinitionSettings definitions;
  ActiveRuntimeAttributes active;
  common::Bytes programRoot;
  // The `root-symbol` names in command-line order.
  std::vector<common::Bytes> extraRoots;
  bool noTreeShake = false;
  // No data-initialisation table: the walk does not look for its code.
  bool noDataInitTable = false;
  // A hosted program only needs its zero-initialised sections set up.
  bool hosted = false;
};

// What tree shaking selects for the link.
struct TreeShakeSelection {
  // The kept objects, pruned: input file by input file, an archive's kept
  // members at its place in ascending input number.
  std::vector<file::elf::ELFObject> objects;
  // Input number to the runtime attributes for which the object was chosen.
  std::map<file::elf::TUIndex, ActiveList> attributeChoices;
  // The board support in use.
  std::optional<BoardSupport> boardSupport;
  // The first input number still free; every number after it is free too.
  file::elf::TUIndex firstFreeNumber;
};

// Every error message of the walk, in report order, or its selection (no
// board support: the caller knows it). The inputs are numbered 0 to n-1 in
// order; archive members get the numbers from n on, in loading order.
std::expected<TreeShakeSelection, std::vector<std::string>>
reachabilityWalk(const std::vector<ObjectFile>& inputs, const file::elf::ObjectTarget& target,
                 const WalkSettings& settings);

} // namespace vornale::translator::linker
