#pragma once
// What placement receives, in the order in which the linker driver hands
// it over. The driver fills it from the target's hooks, the run's derived
// values and the results of tree shaking; placement reads it. `Types`
// names the types of the values, as members:
//   Core, Kind, TargetConfig  the options' core, the memories' relocation
//                             kind and the target configuration
//   VectorLookup, VectorTable the target's vector addresses and the tables
//                             of the formats that relocate at load time
//   FreeNumbers, Objects      the fourth and first components of tree
//                             shaking
//   PlacementSetup            the rules of the data-initialisation table
//   PostStep                  the output plan's last word on a relocation
//   PlacementStep             the placement step with the options and the
//                             address formatter bound

#include "common/options/record.hpp"
#include "common/pretty.hpp"
#include "linker/core/data.hpp"

#include <functional>

namespace vornale::translator::linker {

template <typename Types> struct PlacementInputs {
  using Options = common::options::Options<typename Types::Core>;
  // The target's address of an interrupt vector.
  typename Types::VectorLookup vectorEntry;
  // The tables of the output formats that relocate at load time.
  typename Types::VectorTable loadTimeRelocationTables;
  // The function itself; placement applies it to the options.
  std::function<MetaRules<typename Types::Kind>(const Options&)> metaRulesOf;
  // Whether the program runs hosted, as the driver decided it.
  bool hosted;
  // The primary output is a module file.
  bool moduleFileOutput;
  // The object numbers no input took; the first is the linker's own.
  typename Types::FreeNumbers freeNumbers;
  // Renders addresses and offsets in messages and in the failure report.
  common::pretty::AddressPrinter addressFormatter;
  const typename Types::TargetConfig& targetAsConfig;
  const Options& options;
  typename Types::PlacementSetup initializeSections;
  // The output plan's post step, applied to each relocation.
  typename Types::PostStep relocationRequestBuilder;
  typename Types::PlacementStep placementStep;
  const TopLevel<typename Types::Kind>& description;
  // The kept objects of tree shaking.
  const typename Types::Objects& objects;
};

} // namespace vornale::translator::linker
