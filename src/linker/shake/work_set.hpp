#pragma once
// The state of the reachability walk of tree shaking, as far as the input
// selection reads and changes it: the kept fragments, the objects of the
// link, the names dealt with, the archive members loaded so far and the
// input numbers still to give out, the attributes for which objects were
// picked, the formatter use of the kept objects and the collected messages.

#include "common/bytes.hpp"
#include "file/elf/data.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/shake/runtime_attributes.hpp"
#include "linker/shake/tree_shake_tables.hpp"
#include "object/formatter.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

struct WorkSet {
  FragmentSet keptSections;
  // The link's own objects, and every object taken in.
  std::set<file::elf::TUIndex> linkObjects;
  // Input number to the active attributes for which the object was picked.
  std::map<file::elf::TUIndex, ActiveList> selectedAttributes;
  // A name is dealt with once.
  NameSet handledNames;
  // Archive input number to member index to the member's object. The
  // objects stay where they are for the rest of the link: the walk refers
  // to them.
  std::map<file::elf::TUIndex, std::map<std::int64_t, file::elf::ELFObject>> loadedMembers;
  std::set<file::elf::TUIndex> loadedMemberNumbers;
  // The members (archive input number, member index) that could not be
  // decoded: each is decoded and reported once.
  std::set<std::pair<file::elf::TUIndex, std::int64_t>> failedMembers;
  // The next input number to give out; the ones above it are free too.
  file::elf::TUIndex nextNumber;
  bool dataInitialization = false;
  // Root and stub messages go in front, the refusals of one name at the end.
  std::vector<std::string> errors;
  NameMap<std::vector<Formatter>> formatterUse;
};

// The state at the start of a walk over `inputCount` inputs whose own
// objects have the given numbers.
WorkSet initialWorkSet(std::int64_t inputCount, const std::set<file::elf::TUIndex>& ownObjects);

// Puts a message in front of the walk's messages.
void putErrorInFront(WorkSet& state, std::string message);

} // namespace vornale::translator::linker
