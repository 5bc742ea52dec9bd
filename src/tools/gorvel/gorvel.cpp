/*
 * Binds the generic assembler to the Nut and runs it either over source files or over a text held
 * in memory. Both routes start from the same setup, whose callbacks turn the options into the
 * target record and the disassembly context. The in-memory route drives the stages itself, in the
 * order preprocessing, assembly, listing and object, and returns before the listing if errors have
 * been found by then.
 */
#include "tools/gorvel/gorvel.hpp"

#include "common/show.hpp"
#include "object/expr/parser.hpp"
#include "tools/gorvel/nut_instances.hpp"
#include "tools/gorvel/run_assembler.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/disassembly.hpp"
#include "translator/target/nut/operand_module.hpp"
#include "translator/target/nut/tools.hpp"

#include <any>

namespace vornale::tools::gorvel {

namespace nut = translator::target::nut;

NutSetup nutAssemblerSetup() {
  NutSetup setup;
  setup.asmfunss.emplace(
      0, std::pair{translator::Alignment{1}, [](const nut::TargetRecord& target) {
                     return nut::targetFunctions(
                         translator::expr::expressionParserCC(nut::unicodeToChar41), target);
                   }});
  setup.trec = [](const nut::NutOptions& options) {
    // The predicate below captures this copy of the processor, so it stays valid after the options
    // passed to this call are gone. It accepts exactly the processor chosen in the options.
    const nut::CPU core = options._optCore;
    return std::pair{nut::TargetRecord{core, [core](nut::CPU c) { return c == core; },
                                       nut::getOperandModule(options)},
                     std::int64_t{0}};
  };
  setup.disasmContext = [](const nut::NutOptions& options) {
    const auto show = [](const translator::expr::Expr& e) { return common::show(e); };
    return nut::NutDisasmContext<translator::expr::Expr>{show, show, show,
                                                         nut::getOperandModule(options)};
  };
  setup.ppOptions = {"-Wno-null-character"};
  setup.predefinedSymbols = [](const nut::NutOptions&) {
    return std::vector<std::pair<common::Symbol, translator::assembler::SymbolValue>>{};
  };
  return setup;
}

int runGorvel(const nut::NutOptions& options, const common::Configuration<nut::CPU>& configuration,
              const translator::assembler::AsConfig<nut::Reg>& config,
              const std::vector<std::string>& files) {
  // Built on the first call and shared by later ones; that works because the setup holds nothing
  // taken from a particular run's options, which its callbacks receive as arguments.
  static const NutSetup setup = nutAssemblerSetup();
  return runAssembler<NutSet, NutInstr>(setup, NutCoreText{}, options, configuration, config,
                                        files);
}

namespace {

const common::Configuration<nut::CPU>& memoryConfiguration() {
  static const auto configuration = common::configurationAt<nut::CPU>(
      std::any(), nut::toolsNut().assemblerTool, {}, "/usr/bin/gorvel", "/tmp");
  return configuration;
}

// Runs the stages for both public overloads. The caller must derive `config` and `arguments` from
// the same `options`, since nothing here checks that they agree.
MemoryAssembly assembleInMemory(std::string_view text, const NutSetup& setup,
                                const nut::NutOptions& options,
                                const translator::assembler::AsConfig<nut::Reg>& config,
                                const std::vector<std::string>& arguments) {
  namespace a = translator::assembler;
  const common::Configuration<nut::CPU>& configuration = memoryConfiguration();
  const std::string file = "fuzz.s";
  // The preprocessor pushes its chunks while the tokeniser pulls them, so they are collected here
  // in between. The vector must outlive assembleLines, whose chunk source refers to it.
  std::vector<platform::PreprocessedChunk> chunks;
  const int preprocessingErrors = preprocessSource(
      options, configuration, config, arguments, file, text,
      [&](platform::PreprocessedChunk chunk) { chunks.push_back(std::move(chunk)); });
  // Errors at this point end the run with their count, zero warnings and an empty listing and
  // object; the chunks gathered so far are discarded.
  if (preprocessingErrors != 0)
    return {0, static_cast<std::size_t>(preprocessingErrors), {}, {}};
  AssembledUnit<NutInstr> unit = assembleLines<NutSet, NutInstr>(
      setup, options, config, configuration.toolArch.arch, file,
      [&chunks, next = std::size_t{0}]() mutable -> std::optional<platform::PreprocessedChunk> {
        if (next == chunks.size())
          return std::nullopt;
        // Each chunk is moved out, so the sequence can be read once; after the last one the source
        // answers with nothing.
        return std::move(chunks[next++]);
      },
      std::make_shared<const common::Bytes>(text));
  MemoryAssembly out{unit.warnings.size(), unit.errors.size(), {}, {}};
  // The listing and the object are built from a unit without errors; otherwise both stay empty and
  // the counts alone are returned.
  if (!unit.errors.empty())
    return out;
  out.listing =
      a::listText<NutSet>(config, configuration.toolArch, a::LangStyle::AsmStyle, unit.sections,
                          {{{translator::list::NoHeader{}}, unit.sections}}, a::sourcePosSplitter(),
                          a::tableSourceLines(unit.source), setup.disasmContext(options));
  // Writing the object can find errors of its own. The count was zero on reaching here, so
  // replacing it loses nothing.
  auto [object, objectErrors] =
      unitObject(unit, NutCoreText{}, options, configuration, config, file);
  out.errors = objectErrors.size();
  out.object = file::elf::joinedPieces(std::move(object));
  return out;
}

} // namespace

// The options are fixed, so the setup, configuration and preprocessor arguments are computed on
// the first call and reused. Their order matters, as each may use those above it. If the arguments
// cannot be formed, value() throws instead of adding to the error count.
MemoryAssembly assembleInMemory(std::string_view text) {
  static const NutSetup setup = nutAssemblerSetup();
  static const nut::NutOptions options = nut::defaultOptionsNut();
  static const translator::assembler::AsConfig<nut::Reg> config = nut::configNut(options);
  static const std::vector<std::string> arguments =
      preprocessorArguments(setup, options, memoryConfiguration()).value();
  return assembleInMemory(text, setup, options, config, arguments);
}

// Here the configuration and arguments are computed anew on each call because they depend on
// `options`; making them static would freeze the first caller's choice.
MemoryAssembly assembleInMemory(std::string_view text, const nut::NutOptions& options) {
  static const NutSetup setup = nutAssemblerSetup();
  return assembleInMemory(text, setup, options, nut::configNut(options),
                          preprocessorArguments(setup, options, memoryConfiguration()).value());
}

} // namespace vornale::tools::gorvel
