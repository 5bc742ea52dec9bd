// The RPN compiler's action: input checks, reading, and the three outputs.

#include "tools/quenlo/driver.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/options/clang.hpp"
#include "common/show.hpp"
#include "common/top_level.hpp"
#include "file/dwarf/tool_specific_debug_info.hpp"
#include "file/elf/object_writer.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/target/nut/operand_module.hpp"
#include "translator/target/nut/rpn/code_generation.hpp"
#include "translator/target/nut/rpn/jumps.hpp"
#include "translator/target/nut/rpn/show.hpp"
#include "translator/target/nut/rpn/xeq_xrom.hpp"

#include <filesystem>
#include <utility>

namespace vornale::tools::quenlo {

namespace a = translator::assembler;
namespace rpn = translator::target::nut::rpn;
using translator::target::nut::CPU;
using translator::target::nut::Reg;

namespace {

// The input's base name with the extension, in the current directory.
std::string baseName(const std::string& inputPath, const std::string& extension) {
  return std::filesystem::path(inputPath).filename().replace_extension(extension).string();
}

rpn::RpnDisasmContext disasmContext(const NutOptions& options) {
  const auto text = [](const translator::expr::Expr& e) { return common::show(e); };
  return {text, text, text, translator::target::nut::getOperandModule(options)};
}

rpn::Program accept(const rpn::Program& program) { return program; }

void writeObject(const NutOptions& options, const NutConfiguration& configuration,
                 const a::AsConfig<Reg>& target, const std::string& inputPath,
                 const std::string& objectPath, const std::pair<std::int64_t, rpn::Program>& read,
                 const common::TerminationSupport& termination) {
  auto [sections, environment] =
      rpn::codeGenerate(options, a::newEmptyAssemblerEnv(), inputPath, read);
  if (!environment)
    common::fatalError(std::nullopt, environment.error());
  const auto debugInfo = file::dwarf::unitDebugInfo<Reg>(
      configuration.toolArch, common::Language::RPN, configuration.compileDir, inputPath);
  // The compiler has no debug option: its objects always carry their
  // compile unit.
  NutOptions withDebugInfo = options;
  withDebugInfo._optDebugInfo = true;
  auto [user, system] = common::options::includeDirectories(options, configuration);
  user.insert(user.end(), system.begin(), system.end());
  file::elf::ObjectCode code = file::elf::objectCode<Reg, CPU, rpn::RpnInstr>(
      [](CPU core) { return common::show(core); },
      [](const NutOptions& o) { return o._optDataModel; },
      [](const NutOptions& o) { return o._optCodeModel; }, target, common::Language::RPN,
      withDebugInfo, debugInfo, configuration.compileDir, user, objectPath, sections, *environment,
      {}, {}, {});
  std::vector<std::string> messages;
  for (const file::elf::ObjectDiagnostic& d : code.diagnostics)
    messages.push_back(common::showDiagPosition(d.position.sourcePosition) + d.message);
  termination.exitOnErrors(messages);
  common::replaceFile(objectPath, code.bytes);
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

void writeRpnText(const NutOptions& options, const rpn::Program& program, const std::string& path) {
  const rpn::RpnDisasmContext context = disasmContext(options);
  std::string text;
  for (const rpn::RpnNode& node : program)
    for (const std::string& line : rpn::RpnInstructionSet::listShowDisasm(context, node))
      text += line + '\n';
  common::replaceFile(path, text);
}

} // namespace

OutputMode outputMode(const NutOptions& options) {
  if (options._optRPNOutput)
    return OutputMode::RpnText;
  return options._optRawOutput ? OutputMode::Raw : OutputMode::Object;
}

std::string outputName(OutputMode mode, const NutOptions& options, const std::string& inputPath) {
  switch (mode) {
  case OutputMode::Object:
    return options._optOutputFile ? *options._optOutputFile : baseName(inputPath, ".o");
  case OutputMode::Raw: return baseName(inputPath, ".raw");
  case OutputMode::RpnText: return baseName(inputPath, ".rpn");
  }
  common::internalError("outputName: no such mode");
}

int runCompiler(const NutOptions& options, const NutConfiguration& configuration,
                const a::AsConfig<Reg>& target, const std::vector<std::string>& files) {
  if (files.size() != 1)
    common::internalError("runCompiler: expected exactly one input file, got " +
                          std::to_string(files.size()));
  const std::string& input = files.front();
  const OutputMode mode = outputMode(options);
  const std::string output = outputName(mode, options, input);
  const bool raw = rpn::compiler::isRawPath(input);
  if (mode == OutputMode::RpnText && !raw)
    common::fatalError(std::nullopt, "expecting a .raw file as input");
  if (mode == OutputMode::Raw && raw)
    common::fatalError(std::nullopt, "not expecting a .raw file as input when doing .raw output");
  if (mode == OutputMode::Object && options._optListFile)
    common::fatalError(std::nullopt, "list files of RPN programs are not written yet");
  common::refuseOutputsNamingInputs({output}, files);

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
  const auto read =
      [&](const rpn::compiler::StepCheck& check, const rpn::compiler::Rewrite& rewrite,
          const rpn::compiler::JumpStage& jumpStage, const std::vector<std::string>& macros) {
        return termination.exitOnMessages(rpn::compiler::readRPN(
            check, rewrite, jumpStage, input, options, configuration, macros, termination));
      };

  switch (mode) {
  case OutputMode::Object:
    writeObject(options, configuration, target, input, output,
                read(accepted, toXROM, jumps(rpn::romJumps), rpn::compiler::definesForModule()),
                termination);
    break;
  case OutputMode::Raw:
    writeRaw(
        read(rpn::ensureRamProgram, accept, jumps(rpn::ramJumps), rpn::compiler::definesForRAM())
            .second,
        output);
    break;
  case OutputMode::RpnText:
    // The chain needs the size of every step, and a numbered jump has one
    // only once it is resolved; the text of a resolved jump is the same.
    writeRpnText(
        options,
        read(accepted, toXROM, jumps(rpn::ramJumps), rpn::compiler::definesForModule()).second,
        output);
    break;
  }
  return 0;
}

} // namespace vornale::tools::quenlo
