#include "platform/preprocessor.hpp"

// The only source that sees clang's headers.
#include <clang/Basic/Diagnostic.h>
#include <clang/Basic/DiagnosticOptions.h>
#include <clang/Driver/Compilation.h>
#include <clang/Driver/Driver.h>
#include <clang/Driver/Job.h>
#include <clang/Driver/Tool.h>
#include <clang/Frontend/CompilerInstance.h>
#include <clang/Frontend/CompilerInvocation.h>
#include <clang/Frontend/FrontendActions.h>
#include <clang/Frontend/FrontendDiagnostic.h>
#include <clang/Frontend/TextDiagnosticPrinter.h>
#include <clang/Frontend/Utils.h>
#include <clang/Lex/PreprocessorOptions.h>
#include <llvm/Support/Host.h>
#include <llvm/Support/MemoryBuffer.h>
#include <llvm/Support/raw_ostream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::platform {

namespace {

// A stream that hands the printed text on in pieces of whole lines: the
// printer writes a token or a space at a time into the stream's buffer, and
// each full buffer joins the text that waits; once the whole lines waiting
// reach the size of a piece, they pass on, and the rest of the last line
// waits for the next buffer. The first piece is small, so that the reader
// starts on the text early; each later one is twice the size of the one
// before, up to `largestChunkBytes`. The pieces grow through LLVM's buffer
// and our strings; the sink is the only code called from a clang frame.
class LineChunkStream : public llvm::raw_ostream {
public:
  explicit LineChunkStream(const PreprocessedChunkSink& sink) : sink_(sink) {
    SetBufferSize(firstChunkBytes);
  }
  ~LineChunkStream() override {
    flush();
    if (!pending_.empty())
      sink_(std::move(pending_));
  }

private:
  static constexpr std::size_t firstChunkBytes = 4 * 1024;
  static constexpr std::size_t largestChunkBytes = 64 * 1024;

  void write_impl(const char* bytes, std::size_t size) override {
    // What is pending past its last line feed holds none, so only the new
    // bytes are searched: a very long line is not searched again at every
    // write.
    const std::size_t lineFeedInWrite = std::string_view(bytes, size).rfind('\n');
    if (lineFeedInWrite != std::string_view::npos)
      wholeLinesEnd_ = pending_.size() + lineFeedInWrite + 1;
    pending_.append(bytes, size);
    written_ += size;
    if (wholeLinesEnd_ < chunkBytes_)
      return;
    std::string partialLine(pending_, wholeLinesEnd_);
    pending_.resize(wholeLinesEnd_);
    sink_(std::move(pending_));
    pending_ = std::move(partialLine);
    wholeLinesEnd_ = 0;
    chunkBytes_ = std::min(2 * chunkBytes_, largestChunkBytes);
  }
  std::uint64_t current_pos() const override { return written_; }

  const PreprocessedChunkSink& sink_;
  std::string pending_;
  // The end of the whole lines in what is pending (0: none).
  std::size_t wholeLinesEnd_ = 0;
  // The size at which the whole lines pending pass on.
  std::size_t chunkBytes_ = firstChunkBytes;
  std::uint64_t written_ = 0;
};

// -E output handed on as it is printed.
class PrintPreprocessedToSink : public clang::PreprocessorFrontendAction {
public:
  explicit PrintPreprocessedToSink(const PreprocessedChunkSink& sink) : sink_(sink) {}

protected:
  void ExecuteAction() override {
    clang::CompilerInstance& instance = getCompilerInstance();
    LineChunkStream out(sink_);
    clang::DoPrintPreprocessedInput(instance.getPreprocessor(), &out,
                                    instance.getPreprocessorOutputOpts());
  }

private:
  const PreprocessedChunkSink& sink_;
};

bool selectsLanguage(std::string_view argument) { return argument.starts_with("-x"); }

// The source as the driver is given it: a path that begins with "-" is read
// relative to the current directory ("./-x.s"), since the driver hands its
// inputs on to the compiler job, whose arguments know no "--".
std::string sourceArgument(const std::string& path) {
  return path.starts_with('-') ? "./" + path : path;
}

// The driver's command line: "clang", the caller's arguments without the
// tool name, assembler-with-cpp unless a language is selected, then what
// makes this a preprocessing run without host macros, and the source.
std::vector<const char*> driverCommandLine(const std::string& source,
                                           const std::vector<std::string>& arguments) {
  std::vector<const char*> line = {"clang"};
  bool language = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    line.push_back(arguments[i].c_str());
    language = language || selectsLanguage(arguments[i]);
  }
  if (!language) {
    line.push_back("-x");
    line.push_back("assembler-with-cpp");
  }
  // -undef drops the target's predefined macros; the unwind-table switches
  // keep the driver from defining __GCC_HAVE_DWARF2_CFI_ASM for the host.
  for (const char* fixed :
       {"-E", "-undef", "-fno-unwind-tables", "-fno-asynchronous-unwind-tables"})
    line.push_back(fixed);
  line.push_back(source.c_str());
  return line;
}

// The macro definitions of the predefined-macro vector, in definition order:
// read from its end, ("NAME=VALUE") pairs up to the empty entry, then the
// names alone, which clang defines as 1.
std::vector<std::pair<std::string, bool>> macroDefinitions(const std::vector<std::string>& vector) {
  std::vector<std::pair<std::string, bool>> definitions;
  auto entry = vector.rbegin();
  while (entry != vector.rend() && !entry->empty()) {
    std::string definition = *entry++;
    if (entry != vector.rend())
      definition += "=" + *entry++;
    definitions.emplace_back(std::move(definition), /*IsUndef=*/false);
  }
  for (; entry != vector.rend(); ++entry)
    if (!entry->empty())
      definitions.emplace_back(*entry, /*IsUndef=*/false);
  return definitions;
}

// The compiler invocation that the driver builds for the command line: the
// arguments of its one clang job. Null when the driver reported errors or
// made no single preprocessing job. `sourceInMemory`: the source's bytes are
// given, so the file need not exist.
std::unique_ptr<clang::CompilerInvocation>
buildInvocation(const std::vector<const char*>& commandLine, bool sourceInMemory,
                clang::DiagnosticsEngine& diagnostics) {
  clang::driver::Driver driver(commandLine.front(), llvm::sys::getDefaultTargetTriple(),
                               diagnostics);
  driver.setCheckInputsExist(!sourceInMemory);
  // The host's tool chain looks for a CUDA installation on every run (the
  // search path, the usual directories, the system's release files and the
  // version in cuda.h); an empty CUDA path tells it that there is none,
  // which changes nothing for a source that is not CUDA.
  std::vector<const char*> driverLine = commandLine;
  driverLine.insert(driverLine.begin() + 1, "--cuda-path=");
  const std::unique_ptr<clang::driver::Compilation> compilation(
      driver.BuildCompilation(driverLine));
  if (!compilation || compilation->containsError() || diagnostics.hasErrorOccurred())
    return nullptr;
  const clang::driver::JobList& jobs = compilation->getJobs();
  if (jobs.size() != 1 || std::string_view(jobs.begin()->getCreator().getName()) != "clang") {
    std::string line;
    for (const char* word : commandLine)
      line += (line.empty() ? "" : " ") + std::string(word);
    diagnostics.Report(clang::diag::err_fe_expected_compiler_job) << line;
    return nullptr;
  }
  auto invocation = std::make_unique<clang::CompilerInvocation>();
  if (!clang::CompilerInvocation::CreateFromArgs(*invocation, jobs.begin()->getArguments(),
                                                 diagnostics, commandLine.front()))
    return nullptr;
  return invocation;
}

} // namespace

int preprocessInputInChunks(const std::string& path, const std::vector<std::string>& arguments,
                            std::int32_t, std::int32_t,
                            const std::vector<std::string>& predefinedMacros,
                            std::optional<std::string_view> contents,
                            const PreprocessedChunkSink& sink) {
  const std::string source = sourceArgument(path);
  const std::vector<const char*> commandLine = driverCommandLine(source, arguments);
  const std::vector<std::pair<std::string, bool>> macros = macroDefinitions(predefinedMacros);

  llvm::IntrusiveRefCntPtr<clang::DiagnosticOptions> diagnosticOptions =
      new clang::DiagnosticOptions();
  clang::TextDiagnosticPrinter printer(llvm::errs(), diagnosticOptions.get());
  clang::DiagnosticsEngine driverDiagnostics(new clang::DiagnosticIDs(), diagnosticOptions,
                                             &printer, /*ShouldOwnClient=*/false);

  std::unique_ptr<clang::CompilerInvocation> invocation =
      buildInvocation(commandLine, contents.has_value(), driverDiagnostics);
  if (invocation) {
    invocation->getFrontendOpts().DisableFree = false;
    std::vector<std::pair<std::string, bool>>& definitions =
        invocation->getPreprocessorOpts().Macros;
    definitions.insert(definitions.begin(), macros.begin(), macros.end());
    if (contents)
      // The instance owns the buffer (RetainRemappedFileBuffers is off).
      invocation->getPreprocessorOpts().addRemappedFile(
          source, llvm::MemoryBuffer::getMemBufferCopy(*contents, source).release());
    const bool dependenciesOnly =
        invocation->getFrontendOpts().ProgramAction == clang::frontend::RunPreprocessorOnly;

    clang::CompilerInstance instance;
    instance.setInvocation(std::move(invocation));
    instance.createDiagnostics(&printer, /*ShouldOwnClient=*/false);
    if (dependenciesOnly) {
      clang::PreprocessOnlyAction action;
      instance.ExecuteAction(action);
    } else {
      PrintPreprocessedToSink action(sink);
      instance.ExecuteAction(action);
    }
  }
  llvm::errs().flush();
  return static_cast<int>(printer.getNumErrors());
}

PreprocessOutput preprocessInput(const std::string& path, const std::vector<std::string>& arguments,
                                 std::int32_t architecture, std::int32_t byteOrder,
                                 const std::vector<std::string>& predefinedMacros,
                                 std::optional<std::string_view> contents) {
  PreprocessOutput output;
  output.errors =
      preprocessInputInChunks(path, arguments, architecture, byteOrder, predefinedMacros, contents,
                              [&](std::string lines) { output.text += lines; });
  return output;
}

} // namespace vornale::platform
