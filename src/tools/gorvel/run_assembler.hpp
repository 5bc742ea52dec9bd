#pragma once
// The assembler's run driver, generic over the target: one source file
// through preprocessing, tokenising, the code-generation pass, code
// reduction and the checks to a relocatable object and, on request, a list
// file. Diagnostics go to standard error; any error ends the run with
// "Terminating due to errors" before any output is written, so every file
// that existed before is left as it was. The source file itself is never
// written or removed.

#include "common/configuration.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/language.hpp"
#include "common/options/clang.hpp"
#include "common/options/record.hpp"
#include "common/top_level.hpp"
#include "file/dwarf/tool_specific_debug_info.hpp"
#include "platform/heap.hpp"
#include "translator/assembler/asi.hpp"
#include "translator/assembler/assembler_setup.hpp"
#include "translator/assembler/code_generate.hpp"
#include "translator/assembler/diagnostics.hpp"
#include "translator/assembler/fragments.hpp"
#include "translator/assembler/lang_style.hpp"
#include "translator/assembler/list.hpp"
#include "translator/assembler/list_split.hpp"
#include "translator/assembler/piece_ends.hpp"
#include "translator/assembler/reduce_code.hpp"
#include "translator/assembler/shadow.hpp"
#include "translator/assembler/tokenizer.hpp"
#include "translator/clang/clang_wrapper/preprocess.hpp"
#include "translator/list/header.hpp"
#include "translator/object_writer/object_writer.hpp"
#include "translator/source_files.hpp"

#include <cstddef>
#include <exception>
#include <expected>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::tools::gorvel {

// The names of a run's outputs, from the source path as given.
struct OutputNames {
  std::string objectFile;
  std::string listFile;
  // The outputs the run writes: the object, and the list file when one is
  // requested.
  std::vector<std::string> outputFiles;
};

template <typename Core>
OutputNames outputNames(const common::options::Options<Core>& options, const std::string& source) {
  OutputNames names;
  names.objectFile =
      options._optOutputFile ? *options._optOutputFile : common::baseOutputName(source, "o");
  const std::optional<std::string> listName = common::options::generateFile(options._optListFile);
  names.listFile = listName ? *listName : common::baseOutputName(source, "lst");
  names.outputFiles.push_back(names.objectFile);
  if (options._optListFile)
    names.outputFiles.push_back(names.listFile);
  return names;
}

// Whether the path names something that exists and is not a directory.
bool isSourceFile(const std::string& path);

// The preprocessor's arguments of a run: the setup's, then those of the
// options, or the error of an option.
template <typename Setup, typename Core>
std::expected<std::vector<std::string>, std::string>
preprocessorArguments(const Setup& setup, const common::options::Options<Core>& options,
                      const common::Configuration<Core>& configuration) {
  std::expected<std::vector<std::string>, std::string> fromOptions =
      common::options::preprocessorOptions(options, configuration);
  if (!fromOptions)
    return fromOptions;
  std::vector<std::string> arguments = setup.ppOptions;
  arguments.insert(arguments.end(), fromOptions->begin(), fromOptions->end());
  return arguments;
}

// The source's bytes as read, preprocessed under its name and handed to
// `sink` as they are made; gives the number of errors reported. The source
// is read once, so a pipe gives the same text to the preprocessor and to
// the listing.
template <typename Core, typename Register>
int preprocessSource(const common::options::Options<Core>& options,
                     const common::Configuration<Core>& configuration,
                     const translator::assembler::AsConfig<Register>& config,
                     const std::vector<std::string>& arguments, const std::string& file,
                     std::string_view raw, const platform::PreprocessedChunkSink& sink) {
  return translator::clang::clang_wrapper::plainPreprocessInChunks<common::NoExtensions>(
      options, std::nullopt, std::nullopt, configuration.toolArch, config.endian,
      options._optExtensions, {}, file, arguments, raw, sink);
}

// A unit assembled from its preprocessed and raw lines, with what the run
// reports: the warnings in the pass's order and the errors in the order in
// which they are printed.
template <typename Instr> struct AssembledUnit {
  std::vector<translator::assembler::Diagnostic> warnings;
  std::vector<translator::assembler::Diagnostic> errors;
  std::vector<translator::assembler::Section<translator::assembler::OpCode<Instr>>> sections;
  translator::assembler::Environment environment;
  std::vector<translator::RTAttr> rtAttrs;
  std::vector<common::Symbol> requirements;
  // The raw source lines with their positions, for the listing: the table
  // that the items' positions share.
  std::shared_ptr<const translator::assembler::LineTable> source;
};

// Tokenising, the pass, code reduction and the checks of one unit: the
// pass's errors, the shadow errors and the symbol errors sorted by
// position, then the reduction errors sorted on their own.
template <typename Set, typename Instr, typename Options, typename Record, typename Functions,
          typename DisasmContext, typename Register>
AssembledUnit<Instr> assembleLines(
    const translator::assembler::AssemblerSetup<Options, Record, Functions, DisasmContext>& setup,
    const Options& options, const translator::assembler::AsConfig<Register>& config,
    translator::clang::Arch arch, const std::string& file,
    translator::assembler::LineTokenizer::PlacedChunks preprocessedChunks,
    std::shared_ptr<const common::Bytes> sourceText) {
  namespace a = translator::assembler;
  const auto [targets, key] = a::assemblerFunctions(options, setup);
  const a::ASI<Instr> asi = a::assemblerInterface<Instr>();
  // The tokenizer runs ahead of the pass in a thread of its own, reading
  // the preprocessed text a piece at a time; the positions share the source
  // text and its line table. The tokenizer goes when the pass is done.
  std::shared_ptr<const a::LineTable> lineTable;
  a::CodeGenResult<Instr> pass = [&] {
    a::LineTokenizer tokenizer(arch, file, std::move(preprocessedChunks), std::move(sourceText));
    lineTable = tokenizer.lineTable();
    a::TokenizerThread lines(tokenizer);
    return a::codeGenerate<Instr>(options, setup, a::isTemporary, targets, key, config, asi,
                                  a::noHllDirectives<Instr>(), {}, file,
                                  a::LineQueue([&lines] { return lines.nextBatch(); }));
  }();

  for (a::Diagnostic& warning :
       a::pieceEndWarnings<Instr>(pass.sections, targets.at(key).second.runsOnToNextWord))
    pass.warnings.push_back(std::move(warning));

  const DisasmContext disasm = setup.disasmContext(options);
  a::ReducedCode<Instr> reduced = a::reduceCode<Set>(config, disasm, a::LangStyle::AsmStyle,
                                                     pass.environ, std::move(pass.sections));
  const std::set<a::SectionName> known = a::knownSections<Instr>(reduced.sections);
  auto [symbolErrors, checked] =
      a::symbolTreeErrors(std::move(pass.environ), [&](const translator::expr::Expr& e) {
        return a::reduceDownExpr(std::nullopt, known, pass.environ, e);
      });
  std::vector<a::Diagnostic> errors(pass.errors.begin(), pass.errors.end());
  const std::vector<a::Diagnostic> shadowErrors = a::findShadowErrors<Instr>(reduced.sections);
  errors.insert(errors.end(), shadowErrors.begin(), shadowErrors.end());
  errors.insert(errors.end(), symbolErrors.begin(), symbolErrors.end());
  errors = a::sortedByPosition(std::move(errors));
  for (a::Diagnostic& error : a::sortedByPosition(std::move(reduced.errors)))
    errors.push_back(std::move(error));
  return {{pass.warnings.begin(), pass.warnings.end()},
          std::move(errors),
          std::move(reduced.sections),
          std::move(checked),
          std::move(pass.rtAttrs),
          {pass.requires_.begin(), pass.requires_.end()},
          std::move(lineTable)};
}

// The object of an assembled unit in its pieces, and the errors of symbols
// that it cannot represent, sorted by position.
template <typename Instr, typename Core, typename Register, typename CoreText>
std::pair<file::elf::ObjectPieces, std::vector<translator::assembler::Diagnostic>>
unitObject(const AssembledUnit<Instr>& unit, const CoreText& coreText,
           const common::options::Options<Core>& options,
           const common::Configuration<Core>& configuration,
           const translator::assembler::AsConfig<Register>& config, const std::string& file) {
  const auto includes = common::options::includeDirectories(options, configuration);
  std::vector<std::string> includeList = includes.first;
  includeList.insert(includeList.end(), includes.second.begin(), includes.second.end());
  file::elf::ObjectCodePieces object = file::elf::objectCodePieces<Register, Core, Instr>(
      coreText, [](const auto& o) { return o._optDataModel; },
      [](const auto& o) { return o._optCodeModel; }, config, common::Language::Assembly, options,
      file::dwarf::assemblerTSDI<Register>(configuration, file), configuration.compileDir,
      includeList, unit.sections, unit.environment, unit.rtAttrs, {}, unit.requirements);
  std::vector<translator::assembler::Diagnostic> errors;
  for (const file::elf::ObjectDiagnostic& d : object.diagnostics)
    errors.emplace_back(d.position, d.message);
  return {std::move(object.pieces), translator::assembler::sortedByPosition(std::move(errors))};
}

// Keeps the value alive until the process ends, never destroying it.
template <typename T> void releaseAtExit(T&& value) {
  new std::remove_reference_t<T>(std::forward<T>(value));
}

// One run over the single source in `files`; gives the number of errors
// reported (0 on every path that returns). `Set` is the target's
// instruction-set interface, `coreText` names a processor value in the
// object's configuration information.
template <typename Set, typename Instr, typename Core, typename Record, typename Functions,
          typename DisasmContext, typename Register, typename CoreText>
int runAssembler(const translator::assembler::AssemblerSetup<common::options::Options<Core>, Record,
                                                             Functions, DisasmContext>& setup,
                 const CoreText& coreText, const common::options::Options<Core>& options,
                 const common::Configuration<Core>& configuration,
                 const translator::assembler::AsConfig<Register>& config,
                 const std::vector<std::string>& files) {
  namespace a = translator::assembler;
  if (files.size() != 1)
    common::internalError("runAssembler: expected exactly one source file");
  const std::string& file = files.front();
  // The stages build and drop large results one after the other: freed
  // large blocks go back to the system rather than piling up in the heap.
  platform::mapLargeBlocksAlone();
  const OutputNames names = outputNames(options, file);
  const std::vector<std::string> inputs{file};
  // The outputs are staged and committed together at the end, so a failed
  // run has written nothing and removes nothing.
  const common::TerminationSupport termination = common::terminationSupport({}, inputs);
  if (!isSourceFile(file))
    common::fatalError(std::nullopt, "file does not exist: " + file);
  common::refuseOutputsNamingInputs(names.outputFiles, inputs);
  if (options._optListFile)
    common::refuseOutputNamingOutputs(names.listFile, {names.objectFile});

  const std::vector<std::string> arguments =
      termination.exitOnMessage(preprocessorArguments(setup, options, configuration));
  // The source is held once, its lines shared by the positions made of
  // them. The preprocessor runs beside the pass, which takes its text a
  // piece at a time; clang's diagnostics go out as it reports them, and the
  // pass prints nothing, so standard error keeps its order. A failed
  // preprocessing ends the run as it would before any pass, whatever the
  // pass found in the part it read.
  const auto raw = std::make_shared<const common::Bytes>(common::readFileBytes(file));
  translator::clang::clang_wrapper::PreprocessorThread preprocessor(
      [&](const platform::PreprocessedChunkSink& sink) {
        return preprocessSource(options, configuration, config, arguments, file, *raw, sink);
      });
  AssembledUnit<Instr> unit = preprocessor.consume(termination, [&] {
    return assembleLines<Set, Instr>(
        setup, options, config, configuration.toolArch.arch, file,
        [&] { return preprocessor.nextChunk(); }, raw);
  });

  a::reportWarnings(std::cerr, unit.warnings);
  if (a::reportErrors(std::cerr, unit.errors) != 0)
    termination.terminateNow();

  common::StagedFiles outputs;
  // The listing and the object only read the unit: the listing goes to its
  // file, as it is made, on a thread of its own while the object is built.
  // What either raises is raised in the order of making them one after the
  // other, the listing first, so that the messages, the exit status and the
  // files are the same. The object is built here, on the thread that made
  // the unit, since it then reuses the memory freed by the earlier stages.
  std::future<void> listing;
  if (options._optListFile)
    listing = std::async(std::launch::async, [&] {
      outputs.stage(names.listFile, [&](const common::ByteSink& sink) {
        a::writeListing<Set>(
            sink, config, configuration.toolArch, a::LangStyle::AsmStyle, unit.sections,
            {{{translator::list::mainHeader(options, configuration)}, unit.sections}},
            a::sourcePosSplitter(), a::tableSourceLines(unit.source),
            setup.disasmContext(options));
      });
    });
  std::optional<std::pair<file::elf::ObjectPieces, std::vector<a::Diagnostic>>> object;
  std::exception_ptr objectFailure;
  if (!options._optGenerateSourceFile) {
    try {
      object = unitObject(unit, coreText, options, configuration, config, file);
    } catch (...) {
      objectFailure = std::current_exception();
    }
  }
  if (listing.valid())
    listing.get();
  if (objectFailure)
    std::rethrow_exception(objectFailure);
  if (object) {
    // Symbols the object cannot represent are errors of the source: the run
    // fails before either output is written.
    if (a::reportErrors(std::cerr, object->second) != 0)
      termination.terminateNow();
    outputs.stage(names.objectFile, [&](const common::ByteSink& sink) {
      file::elf::writePieces(sink, object->first);
    });
  }
  outputs.commit();
  // The program ends with this run, and the system takes back the unit's
  // memory at once: taking its nodes apart one by one would cost about a
  // tenth of the run.
  releaseAtExit(std::move(unit));
  return 0;
}

} // namespace vornale::tools::gorvel
