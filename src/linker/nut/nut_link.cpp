#include "linker/nut/nut_link.hpp"

#include "linker/output/default_output_plan.hpp"

#include <iostream>

namespace vornale::translator::linker {

using target::nut::CPU;
using target::nut::NutOptions;

LinkerTarget<NutLink> nutLinkerTarget(NutOutputPlan outputPlan) {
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

LinkServices<NutLink> nutLinkServices() {
  return LinkServices<NutLink>{
      .readDescription =
          [](const NutOptions& options, const std::string& path) {
            return readDescription<NutLink::Kind>(options, path);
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
  linkerMain(nutLinkerTarget(outputPlan), std::move(options), configuration, targetConfig,
             fileArguments, nutLinkServices());
}

} // namespace vornale::translator::linker
