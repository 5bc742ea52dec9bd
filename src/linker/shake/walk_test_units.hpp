#pragma once
// Objects for the tests of the reachability walk and tree shaking, written
// by the object writer: every fragment in a section of its own, with
// relocations against the names it calls, the definitions at the start of
// their fragment, runtime attributes, required names and a source
// language; decoded as a link input or packed into an archive record.

#include "file/archive.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/inputs/link_inputs.hpp"
#include "linker/shake/test_objects.hpp"
#include "translator/object_writer/test_object.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker::testing {

namespace t = file::elf::test_object;

struct UnitFragment {
  std::string section;
  // The names its relocations refer to.
  std::vector<std::string> calls = {};
  std::vector<assembler::FragmentAttribute> attributes = {assembler::FragmentAttribute::Root};
  common::SectionType type = common::SectionType::TEXT;
};

struct UnitDefinition {
  std::string name;
  SymbolBinding binding;
  // The position of its fragment in the unit's list.
  std::size_t fragment;
};

struct Unit {
  std::vector<UnitFragment> fragments;
  std::vector<UnitDefinition> definitions = {};
  std::vector<RTAttr> attributes = {};
  std::vector<std::string> requires_ = {};
  common::Language language = common::Language::Assembly;
};

// The object of the unit, named `path`.
common::Bytes unitBytes(const std::string& path, const Unit& unit);

// The unit as the link input of that number.
ObjectFile objectInput(std::int64_t number, const std::string& path, const Unit& unit);

// An archive of the members, each listed in the symbol index under the
// global names it defines, as the link input of that number.
ObjectFile archiveInput(std::int64_t number, const std::string& path,
                        const std::vector<std::pair<std::string, Unit>>& members);

} // namespace vornale::translator::linker::testing
