// The RPN compiler's action: input checks, reading, and the three outputs.

#include "tools/quenlo/driver.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/show.hpp"
#include "common/top_level.hpp"
#include "tools/quenlo/driver_outputs.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/target/nut/operand_module.hpp"
#include "translator/target/nut/rpn/code_generation.hpp"
#include "translator/target/nut/rpn/compiler/rpn_text.hpp"
#include "translator/target/nut/rpn/jumps.hpp"
#include "translator/target/nut/rpn/show.hpp"
#include "translator/target/nut/rpn/xeq_xrom.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace vornale::tools::quenlo {

namespace a = translator::assembler;
namespace rpn = translator::target::nut::rpn;
using translator::target::nut::Reg;

namespace {

// The labels of an RPN listing are the program's own: its FAT entries show
// them as they are written.
rpn::RpnDisasmContext disasmContext(const NutOptions& options) {
  const auto text = [](const translator::expr::Expr& e) { return common::show(e); };
  const auto label = [prefix = options._optPrefix](const translator::expr::Expr& e) {
    if (const auto* name = e.get<translator::expr::Identifier>())
      return rpn::shownLabelSymbol(prefix, name->name.text());
    return common::show(e);
  };
  return {text, label, text, translator::target::nut::getOperandModule(options)};
}

rpn::Program accept(const rpn::Program& program) { return program; }

// The object and, when the options ask for one, the list file. Both are
// made and checked before either replaces its file, the list file first.
void writeObject(const NutOptions& options, const NutConfiguration& configuration,
                 const a::AsConfig<Reg>& target, const std::string& inputPath,
                 const OutputNames& names, const std::pair<std::int64_t, rpn::Program>& read,
                 const common::TerminationSupport& termination) {
  auto [sections, environment] =
      rpn::codeGenerate(options, a::newEmptyAssemblerEnv(), inputPath, read);
  if (!environment)
    common::fatalError(std::nullopt, environment.error());
  std::optional<common::Bytes> listing;
  if (options._optListFile)
    listing = programListing(options, configuration, target, sections, disasmContext(options));
  auto [object, messages] =
      programObject(options, configuration, target, inputPath, sections, *environment);
  termination.exitOnErrors(messages);
  common::StagedFiles outputs;
  if (listing)
    outputs.stage(names.listFile, *listing);
  outputs.stage(names.output, object);
  outputs.commit();
}

void writeRaw(const rpn::Program& program, const std::string& path) {
  std::string bytes;
  for (const rpn::RpnNode& node : program) {
    const rpn::RpnInstr encoded = rpn::compile1(rpn::rpnInNode(node));
    const auto* b = encoded.get<rpn::RpnInstrBytes>();
    if (!b)
      common::internalError("runCompiler: a step without bytes");
    bytes += b->bytes;
  }
  common::replaceFile(path, bytes);
}

// A list file shows the module words of the object: the other modes have
// none, and a run that would leave the list unwritten is refused.
void refuseListFileWithoutObject(OutputMode mode, const NutOptions& options) {
  if (mode == OutputMode::Object || !options._optListFile)
    return;
  const bool named = std::holds_alternative<common::options::WithThisName>(*options._optListFile);
  common::fatalError(std::nullopt, std::string("option ") + (named ? "--list-file" : "-l") +
                                       " does not apply with " +
                                       (mode == OutputMode::Raw ? "--raw-output" : "--rpn-output"));
}

// The RPN text of a raw program lands beside the raw file, where the
// program's hand-written source usually is: an existing file is replaced
// only when the user names it.
void refuseReplacingUnnamedText(const NutOptions& options, const std::string& path) {
  std::error_code error;
  if (options._optOutputFile ||
      std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found)
    return;
  common::fatalError(std::nullopt,
                     path + " already exists; quenlo replaces it only when -o names it");
}

void writeRpnText(const NutOptions& options, const rpn::Program& program, const std::string& path,
                  const common::TerminationSupport& termination) {
  refuseReplacingUnnamedText(options, path);
  const std::string text =
      termination.exitOnMessages(rpn::compiler::rpnText(disasmContext(options), program));
  common::replaceFile(path, text);
}

} // namespace

OutputMode outputMode(const NutOptions& options) {
  if (options._optRPNOutput)
    return OutputMode::RpnText;
  return options._optRawOutput ? OutputMode::Raw : OutputMode::Object;
}

OutputNames outputNames(OutputMode mode, const NutOptions& options, const std::string& inputPath) {
  switch (mode) {
  case OutputMode::Object: {
    const std::optional<std::string> listName = common::options::generateFile(options._optListFile);
    return {options._optOutputFile ? *options._optOutputFile
                                   : common::baseOutputName(inputPath, "o"),
            listName ? *listName : common::baseOutputName(inputPath, "lst")};
  }
  case OutputMode::Raw:
    return {options._optOutputFile ? *options._optOutputFile
                                   : common::baseOutputName(inputPath, "raw"),
            {}};
  case OutputMode::RpnText:
    return {options._optOutputFile ? *options._optOutputFile
                                   : common::baseOutputName(inputPath, "rpn"),
            {}};
  }
  common::internalError("outputNames: no such mode");
}

int runCompiler(const NutOptions& options, const NutConfiguration& configuration,
                const a::AsConfig<Reg>& target, const std::vector<std::string>& files) {
  if (files.size() != 1)
    common::internalError("runCompiler: expected exactly one input file, got " +
                          std::to_string(files.size()));
  const std::string& input = files.front();
  const OutputMode mode = outputMode(options);
  const OutputNames names = outputNames(mode, options, input);
  const bool raw = rpn::compiler::isRawPath(input);
  if (mode == OutputMode::RpnText && !raw)
    common::fatalError(std::nullopt, "expecting a .raw file as input");
  if (mode == OutputMode::Raw && raw)
    common::fatalError(std::nullopt, "not expecting a .raw file as input when doing .raw output");
  refuseListFileWithoutObject(mode, options);
  const bool listed = mode == OutputMode::Object && options._optListFile;
  common::refuseOutputsNamingInputs(
      listed ? std::vector{names.output, names.listFile} : std::vector{names.output}, files);
  if (listed)
    common::refuseOutputNamingOutputs(names.listFile, {names.output});

  // Every output replaces its file only when it is complete, so a failed
  // run has created nothing that it would have to remove.
  const common::TerminationSupport termination = common::terminationSupport({}, files);
  const rpn::XeqTransform transform = rpn::transformXEQfun(options);
  const rpn::compiler::Rewrite toXROM = [&](const rpn::Program& p) {
    return rpn::makeXROM(transform, p);
  };
  const auto accepted = [](const rpn::Program& p) -> std::expected<rpn::Program, rpn::Messages> {
    return p;
  };
  const auto jumps = [](const rpn::JumpRules& rules) -> rpn::compiler::JumpStage {
    return [&rules](const rpn::Program& p) { return rpn::jumpOptimize(rules, p); };
  };
  const auto read = [&](const rpn::compiler::StepCheck& check,
                        const rpn::compiler::Rewrite& rewrite,
                        const rpn::compiler::JumpStage& jumpStage, rpn::ChainStart chainStart,
                        const std::vector<std::string>& macros) {
    return termination.exitOnMessages(rpn::compiler::readRPN(
        check, rewrite, jumpStage, chainStart, input, options, configuration, macros, termination));
  };

  switch (mode) {
  case OutputMode::Object:
    writeObject(options, configuration, target, input, names,
                read(accepted, toXROM, jumps(rpn::romJumps), rpn::ChainStart::Module,
                     rpn::compiler::definesForModule()),
                termination);
    break;
  case OutputMode::Raw:
    writeRaw(read(rpn::ensureRamProgram, accept, jumps(rpn::ramJumps), rpn::ChainStart::RAM,
                  rpn::compiler::definesForRAM())
                 .second,
             names.output);
    break;
  case OutputMode::RpnText:
    // The text must read back as the raw program: calls by name stay XEQ,
    // and jumps keep their labels whether or not the program has them.
    writeRpnText(
        options,
        read(accepted, accept, accepted, rpn::ChainStart::RAM, rpn::compiler::definesForModule())
            .second,
        names.output, termination);
    break;
  }
  return 0;
}

} // namespace vornale::tools::quenlo
