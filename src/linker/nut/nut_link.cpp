/*
 * Puts together what the generic linker driver needs for a Nut link and starts it. The target
 * supplies the hooks and the output plan, while the services supply the steps the driver calls,
 * from reading the rules file to finishing the link. The one input that shapes a service is the
 * path of a module description, found among the file arguments before the driver runs.
 */
#include "linker/nut/nut_link.hpp"

#include "linker/nut/nut_output_plan.hpp"
#include "linker/nut/page_banks.hpp"
#include "linker/output/default_output_plan.hpp"

#include <iostream>

namespace vornale::translator::linker {

using target::nut::CPU;
using target::nut::NutOptions;

LinkerTarget<NutLink> nutLinkerTarget(NutOutputPlan outputPlan) {
  // The vector lookup answers nothing for every vector, in keeping with the empty vector table.
  return LinkerTarget<NutLink>{
      .hostedDefault = false,
      .metaRules = [](const NutOptions&) { return noMetaRules<NutLink::Kind>(); },
      .descriptionHook = noDescriptionHook,
      .placementSetup = nutInitializeSections,
      .outputPlan = std::move(outputPlan),
      .vectorLookup = [](const Vector&) { return std::optional<std::uint64_t>{}; },
      .vectorTable = {},
      .optionsHook = nutOptionsAdjust,
  };
}

LinkServices<NutLink> nutLinkServices(const std::optional<std::string>& moduleDescription) {
  // The reader holds its own copy of the path, so it does not depend on the caller's string
  // staying alive.
  return LinkServices<NutLink>{
      .readDescription =
          [moduleDescription](const NutOptions& options, const std::string& path) {
            auto description = readDescription<NutLink::Kind>(options, path);
            // A failed read is passed on unchanged, as is a good one when there is no module
            // description to take banks from.
            if (!description || !moduleDescription)
              return description;
            // A description that cannot be read is reported by the writers.
            const auto module = file::nut::readModFileDesc(*moduleDescription);
            if (!module)
              return description;
            // The cast gives the same type as the early returns, which the lambda's deduced return
            // type requires.
            return decltype(description)(withPageBanks(std::move(*description), *module));
          },
      .treeShake = [](const auto&... arguments) { return treeShake(arguments...); },
      .placementStep =
          [](const NutOptions&, const AddressFormatter&) {
            return NutLink::PlacementStep{searchEngine<NutLink::Kind>(),
                                          placementFailureReporter<CPU, NutLink::Kind>(std::cerr)};
          },
      .runPlacement = [](const PlacementInputs<NutLink>& in) { return runPlacement(in); },
      .finishLink = finishLink<NutLink>,
  };
}

void nutLinkerMain(const NutOutputPlan& outputPlan, NutOptions options,
                   const common::Configuration<CPU>& configuration,
                   const NutLink::TargetConfig& targetConfig,
                   const std::vector<std::string>& fileArguments) {
  // The module description is looked for among the arguments that classifyInputs sets aside as
  // unexpected; the driver still receives the full list.
  const auto moduleDescription = nutModuleDescription(classifyInputs(fileArguments).unexpected);
  linkerMain(nutLinkerTarget(outputPlan), std::move(options), configuration, targetConfig,
             fileArguments,
             nutLinkServices(moduleDescription ? std::optional{*moduleDescription} : std::nullopt));
}

} // namespace vornale::translator::linker
