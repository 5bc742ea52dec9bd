#pragma once
// The linker driver: one run of the linker, from the parsed options and the
// file arguments to the completion stage. It adjusts the options and
// classifies the inputs, checks that there is something to link, obtains
// the memory description from the one rules file (or, without one, from
// the target's default description after tree shaking), runs tree shaking
// and placement, and hands the placement outcome to the completion stage,
// which ends the program. Everything the target decides reaches it through
// a `LinkerTarget`; the services it calls (rules-file reader, tree shaking,
// placement, completion) through `LinkServices`.
//
// The whole link runs under the output-file guard: a failure other than the
// end of the program removes the output files of the target's output plan
// that the run created and is raised again; a file that was there before
// the run stays as it was. The output plan is
// obtained when it is first needed (by terminate or the guard, which must
// know the output paths, or by placement for its post step) and its failure
// is kept: a plan that gives an error text raises it as a fatal error then,
// and the guard, knowing no output paths, removes nothing. So does a plan
// whose paths fail the output check, before anything is written.
//
// `Types` names the types of the target's link, as members:
//   Core, TargetConfig        the options' core and the target configuration
//   Kind                      the relocation kind of the memories
//   DescriptionHook           a std::function of six arguments, the first the
//                             optional path of the rules file
//   PlacementSetup, VectorLookup, VectorTable
//                             handed to placement unchanged
//   Writer, PostStep          the writers and the post step of the output
//                             plan; PostStep a std::function
//   PlacementStep             the placement step with the options and the
//                             address formatter bound
//   Shaken                    what tree shaking gives, with its first and
//                             fourth components (types Objects and
//                             FreeNumbers) from `objects(const Shaken&)` (a
//                             reference into the value) and
//                             `freeNumbers(const Shaken&)`
//   Outcome                   what placement gives the completion stage

#include "common/clang/arch.hpp"
#include "common/configuration.hpp"
#include "common/exception.hpp"
#include "common/lazy.hpp"
#include "common/options/record.hpp"
#include "common/pretty.hpp"
#include "common/top_level.hpp"
#include "linker/core/data.hpp"
#include "linker/driver/link_steps.hpp"
#include "linker/inputs/input_classification.hpp"
#include "linker/output/output_plan.hpp"
#include "linker/output/output_plan_check.hpp"
#include "linker/placement/placement_inputs.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The description hook with the rules-file path bound, as tree shaking
// receives it.
template <typename Types>
using BoundDescriptionHook = decltype(bindFirstArgument(
    std::declval<typename Types::DescriptionHook>(), std::optional<std::string>()));

// What a target hands the driver, in the order of the driver's parameters.
template <typename Types> struct LinkerTarget {
  using Options = LinkOptions<Types>;
  // The hosted setting when the options leave it open.
  bool hostedDefault = false;
  // The binding and placement hooks for the options; placement gets the
  // function itself.
  std::function<MetaRules<typename Types::Kind>(const Options&)> metaRules;
  typename Types::DescriptionHook descriptionHook;
  std::function<typename Types::PlacementSetup(const Options&, const typename Types::TargetConfig&)>
      placementSetup;
  // Given the print context, the configuration, the unexpected input files,
  // the adjusted options and the target configuration: the plan, or the
  // text of the fatal error that ends the run.
  std::function<std::expected<LinkOutputPlan<Types>, std::string>(
      const common::pretty::PContext&, const LinkConfiguration<Types>&,
      const std::vector<std::string>&, const Options&, const typename Types::TargetConfig&)>
      outputPlan;
  typename Types::VectorLookup vectorLookup;
  typename Types::VectorTable vectorTable;
  // The target's last adjustment of the options.
  std::function<Options(Options)> optionsHook;
};

// The values a run derives once and every later step shares.
template <typename Types> struct LinkRun {
  LinkOptions<Types> options; // adjusted
  bool hosted;
  translator::clang::Arch architecture;
  ClassifiedInputs inputs;
  common::pretty::PContext listContext;
  common::Lazy<LinkOutputPlan<Types>> plan;
  // Over the output paths of the plan; the file arguments are never removed.
  common::TerminationSupport termination;
  const LinkConfiguration<Types>& configuration;
  const typename Types::TargetConfig& targetConfig;
  std::vector<std::string> fileArguments;
};

// The services the driver calls.
template <typename Types> struct LinkServices {
  using Options = LinkOptions<Types>;
  // The memory description of the rules file at the path, or every message
  // of its reader.
  std::function<std::expected<TopLevel<typename Types::Kind>, std::vector<std::string>>(
      const Options&, const std::string&)>
      readDescription;
  // Tree shaking of the object and archive inputs, or every message of it.
  std::function<std::expected<typename Types::Shaken, std::vector<std::string>>(
      const Options&, const LinkConfiguration<Types>&, const typename Types::TargetConfig&,
      const BoundDescriptionHook<Types>&, bool, const std::vector<std::string>&,
      const std::vector<std::string>&)>
      treeShake;
  // The placement step with the options and the address formatter bound.
  std::function<typename Types::PlacementStep(const Options&,
                                              const common::pretty::AddressPrinter&)>
      placementStep;
  std::function<typename Types::Outcome(const PlacementInputs<Types>&)> runPlacement;
  // Reports the outcome, runs the writers and ends the program.
  std::function<void(const LinkRun<Types>&, const typename Types::Shaken&, typename Types::Outcome)>
      finishLink;
};

// The print context of the linker's reports: addresses and sizes as
// zero-padded lower-case hexadecimal of `digits` digits, indentation 4,
// section names 8 wide, address ranges of two addresses and a "-".
common::pretty::PContext linkerListContext(int digits);

template <typename Types>
LinkRun<Types> linkRun(const LinkerTarget<Types>& target, LinkOptions<Types> options,
                       const LinkConfiguration<Types>& configuration,
                       const typename Types::TargetConfig& targetConfig,
                       const std::vector<std::string>& fileArguments) {
  LinkOptions<Types> adjusted = adjustedOptions(target.optionsHook, std::move(options));
  ClassifiedInputs inputs = classifyInputs(fileArguments);
  common::pretty::PContext listContext = linkerListContext(static_cast<int>(
      targetConfig.hexAddressFormat.hexWidth + targetConfig.extraAddressDigitsLinker));
  common::Lazy<LinkOutputPlan<Types>> plan(
      [outputPlan = target.outputPlan, listContext, &configuration, unexpected = inputs.unexpected,
       adjusted, &targetConfig, fileArguments, rulesFiles = inputs.rulesFiles] {
        auto result = outputPlan(listContext, configuration, unexpected, adjusted, targetConfig);
        if (!result)
          common::fatalError(std::nullopt, result.error());
        std::vector<std::string> readFiles = fileArguments;
        for (const std::string& rulesFile : rulesFiles)
          readFiles.push_back(resolveRulesFile(configuration, rulesFile));
        checkOutputPaths(outputPaths(*result), readFiles);
        return std::move(*result);
      });
  common::TerminationSupport termination([plan] { return outputPaths(plan.get()); }, fileArguments);
  const bool hosted = hostedSetting(adjusted, target.hostedDefault);
  return LinkRun<Types>{
      std::move(adjusted),    hosted,          configuration.toolArch.arch, std::move(inputs),
      std::move(listContext), std::move(plan), std::move(termination),      configuration,
      targetConfig,           fileArguments};
}

// The steps of the link after the derived values: the object check, the
// route chosen by the number of rules files, tree shaking, placement and
// the completion stage.
template <typename Types>
void runLink(const LinkerTarget<Types>& target, const LinkServices<Types>& services,
             const LinkRun<Types>& run) {
  const ClassifiedInputs& inputs = run.inputs;
  if (inputs.objects.empty() && inputs.archives.empty())
    terminateWithLines({"the linker requires some object files to work with (use --help for help)"},
                       run.termination);
  if (inputs.rulesFiles.size() > 1)
    terminateWithLines({"multiple .scm description files"}, run.termination);

  std::optional<std::string> rulesPath;
  if (inputs.rulesFiles.size() == 1)
    rulesPath = resolveRulesFile(run.configuration, inputs.rulesFiles.front());
  std::vector<std::string> named = inputs.objects;
  for (const auto* list : {&inputs.archives, &inputs.unexpected})
    named.insert(named.end(), list->begin(), list->end());
  if (rulesPath)
    named.push_back(*rulesPath);
  if (auto special = notARegularFile(named))
    terminateWithLines({std::move(*special)}, run.termination);

  std::optional<TopLevel<typename Types::Kind>> description;
  if (rulesPath) {
    description =
        valueOrTerminate(services.readDescription(run.options, *rulesPath), run.termination);
  }
  const typename Types::Shaken shaken =
      valueOrTerminate(services.treeShake(run.options, run.configuration, run.targetConfig,
                                          bindFirstArgument(target.descriptionHook, rulesPath),
                                          run.hosted, inputs.objects, inputs.archives),
                       run.termination);
  if (!description)
    description =
        defaultDescription(target.metaRules, run.options, Types::objects(shaken), run.termination);

  // The post step obtains the plan when placement first applies it.
  const typename Types::PostStep postStep = [&run](auto&&... arguments) {
    return run.plan.get().postStep(std::forward<decltype(arguments)>(arguments)...);
  };
  const PlacementInputs<Types> placementInputs{
      target.vectorLookup,
      target.vectorTable,
      target.metaRules,
      run.hosted,
      isModuleFormat(run.options._optOutputFormat),
      Types::freeNumbers(shaken),
      run.listContext.ppadr,
      run.targetConfig,
      run.options,
      target.placementSetup(run.options, run.targetConfig),
      postStep,
      services.placementStep(run.options, run.listContext.ppadr),
      *description,
      Types::objects(shaken)};
  services.finishLink(run, shaken, services.runPlacement(placementInputs));
}

// Runs one link; the program ends inside it (the completion stage or
// terminate end it), or a failure leaves it for the program's top level.
template <typename Types>
[[noreturn]] void linkerMain(const LinkerTarget<Types>& target, LinkOptions<Types> options,
                             const LinkConfiguration<Types>& configuration,
                             const typename Types::TargetConfig& targetConfig,
                             const std::vector<std::string>& fileArguments,
                             const LinkServices<Types>& services) {
  const LinkRun<Types> run =
      linkRun(target, std::move(options), configuration, targetConfig, fileArguments);
  common::guardOutputfiles([&run] { return outputPaths(run.plan.get()); }, fileArguments,
                           [&] { runLink(target, services, run); });
  common::internalError("linkerMain: the completion stage did not end the run");
}

} // namespace vornale::translator::linker
