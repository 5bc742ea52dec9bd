#pragma once
// The link of the Nut linker `morkin`: the types of a Nut link, the Nut
// target's hooks for the linker driver, the services the driver calls
// (rules-file reader, tree shaking, placement, completion), and the run
// itself. The output plan is the one thing left open: the caller passes
// it, so the same pipeline links with the Nut plan (module files, the ELF
// executable carrying the module, the list file) or with the generic one.
//
// The Nut target leaves most hooks empty: a program runs from ROM unless
// the options say otherwise, no target placement rules and no default
// memory description, no board support, no vector area, no load-time
// relocation table; the linker always runs as with "no-tree-shaking"; the
// entries of the data-initialisation table are three words.

#include "common/configuration.hpp"
#include "common/options/record.hpp"
#include "linker/description/description.hpp"
#include "linker/driver/link_completion.hpp"
#include "linker/driver/linker_driver.hpp"
#include "linker/driver/placement_driver.hpp"
#include "linker/nut/nut_link_target.hpp"
#include "linker/placement/placement_failure_report.hpp"
#include "linker/shake/tree_shake.hpp"
#include "object/assembler/as_config.hpp"
#include "object/nut/options.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The types of a Nut link, as the driver, placement and the writers name
// them. The memories carry no load-time relocation kind.
struct NutLink : PlacementTypes<target::nut::CPU, DescribedKind, target::nut::Reg> {
  // The rules-file path, then the program's code model, core, double size,
  // data model and target; the C library and board supports to add.
  using DescriptionHook = std::function<std::optional<AutomaticLibraries>(
      std::optional<std::string>, std::optional<common::options::CodeModel>,
      std::optional<std::string>, std::optional<std::string>,
      std::optional<common::options::DataModel>, common::options::Target)>;
  using Shaken = TreeShakeSelection;
  using Outcome = std::pair<PlacementOutputs<Kind>, PlacementState>;
  using Writer = OutputWriter<WriterInputs<Kind, PlacementOutputs<Kind>>>;
  static const Objects& objects(const Shaken& shaken) { return shaken.objects; }
  // Tree shaking gives the first free number; every later one is free too,
  // and placement takes only the first.
  static FreeNumbers freeNumbers(const Shaken& shaken) { return {shaken.firstFreeNumber}; }
};

// Placement of a Nut link is compiled once, in nut_link_placement.cpp.
extern template NutLink::Outcome runPlacement<NutLink>(const PlacementInputs<NutLink>& in);
extern template PlacementEngine<NutLink::Kind> searchEngine<NutLink::Kind>();
extern template PlacementFailureReport<NutLink::Core, NutLink::Kind, AddressFormatter>
placementFailureReporter<NutLink::Core, NutLink::Kind>(std::ostream& diagnostics);

using NutOutputPlan = decltype(LinkerTarget<NutLink>::outputPlan);

// The Nut target for the driver, with the given output plan.
LinkerTarget<NutLink> nutLinkerTarget(NutOutputPlan outputPlan);

// The services of a Nut link; placement failures are reported on standard
// error. The memories that fill the banks of banked pages of the module
// description at the path, when there is one, carry their banks.
LinkServices<NutLink> nutLinkServices(const std::optional<std::string>& moduleDescription);

// The Nut plan: the module file (and the MOD2 file when asked for), the
// ELF executable carrying the module, the list file when asked for.
NutOutputPlan nutModuleOutputPlan();

// The generic plan (the executable with one segment per memory, the list
// file, one extra image format) over a Nut link.
NutOutputPlan genericNutOutputPlan();

// Links the file arguments with the output plan; the program ends inside.
[[noreturn]] void nutLinkerMain(const NutOutputPlan& outputPlan, target::nut::NutOptions options,
                                const common::Configuration<target::nut::CPU>& configuration,
                                const NutLink::TargetConfig& targetConfig,
                                const std::vector<std::string>& fileArguments);

} // namespace vornale::translator::linker
