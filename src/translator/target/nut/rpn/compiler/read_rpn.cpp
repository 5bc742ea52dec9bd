// Reading and checking the RPN compiler's one input.

#include "translator/target/nut/rpn/compiler/read_rpn.hpp"

#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "platform/preprocessor.hpp"
#include "translator/clang/clang_wrapper/preprocess.hpp"
#include "translator/clang/clang_wrapper/support.hpp"
#include "translator/target/nut/rpn/parser.hpp"
#include "translator/target/nut/rpn/raw.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace vornale::translator::target::nut::rpn::compiler {

namespace a = translator::assembler;
namespace cw = translator::clang::clang_wrapper;

namespace {

// True for a step of exactly one zero byte; a byte step of any other length or value is not a
// null.
bool isNull(const RpnInstr& step) {
  const auto* bytes = step.get<RpnInstrBytes>();
  return bytes && bytes->bytes == Bytes(1, '\0');
}

// An index past the end counts as no number, so rawProgram may ask about i + 1 on the last step.
bool isNumber(const std::vector<RpnInstr>& steps, std::size_t i) {
  return i < steps.size() && steps[i].get<RpnNumber>() != nullptr;
}

// How many lines `text` has, the last one perhaps without a line feed.
std::uint64_t linesOf(std::string_view text) {
  // "a\nb" gives 1 + 1 = 2 lines, "a\n" gives 1 and an empty text 0.
  return static_cast<std::uint64_t>(std::ranges::count(text, '\n')) +
         (!text.empty() && !text.ends_with('\n'));
}

// The places of the directives' markers by the offsets of their lines in
// `text`; `mainLines` and `mainFileLines` tell how many lines of the main
// source follow one of its directives (an included file's the preprocessor
// counts).
DirectivePlaces directivePlaces(std::string_view text, platform::DirectiveLines lines,
                                const platform::MainLines& mainLines, std::uint64_t mainFileLines) {
  DirectivePlaces places;
  std::size_t offset = 0;
  std::uint32_t index = 0;
  // One forward pass: `index` and `offset` carry over from one directive to the next and never go
  // back, so `lines` has to come in ascending order of index.
  for (platform::DirectiveLine& line : lines) {
    // Each round moves `offset` to the start of the next line. For index 2 in "a\nb\nc" it goes 0,
    // 2, 4.
    for (; index < line.index && offset != std::string_view::npos; ++index) {
      offset = text.find('\n', offset);
      if (offset != std::string_view::npos)
        ++offset;
    }
    // The text has fewer lines than this index, and later directives lie further on still, so none
    // of them has a place either.
    if (offset == std::string_view::npos)
      break;
    // The line number is narrowed to 32 bits below, so one that does not fit is skipped, as is 0.
    // The scan position stays valid for the next directive.
    if (line.shownLine == 0 || line.shownLine > std::numeric_limits<std::uint32_t>::max())
      continue;
    // The marker's entry names the main source's line after the directive.
    const std::uint64_t next = line.index < mainLines.size() ? mainLines[line.index] : 0;
    // Counts the line after the directive as well: next = 10 in a file of 12 lines gives 3. An
    // unknown line (0) or one past the end gives 0, and so does every main source line when the
    // source could not be read.
    const std::uint64_t linesAfter =
        line.included ? line.included->linesAfter
                      : (next != 0 && next <= mainFileLines ? mainFileLines - next + 1 : 0);
    places.emplace(offset, DirectivePlace{static_cast<std::uint32_t>(line.shownLine),
                                          std::move(line.shownFile), linesAfter});
  }
  return places;
}

std::expected<Program, Messages> sourceProgram(const std::string& inputPath,
                                               const NutOptions& options,
                                               const NutConfiguration& configuration,
                                               const std::vector<std::string>& macroNames,
                                               const common::TerminationSupport& termination) {
  // The source is read once, so that a pipe gives the preprocessor its
  // text; one that cannot be read is the preprocessor's to report.
  std::shared_ptr<const common::Bytes> source;
  // On failure `source` stays null, so the preprocessor gets no text and opens the path itself,
  // and the line count passed to directivePlaces is 0.
  try {
    source = std::make_shared<const common::Bytes>(common::readFileBytes(inputPath));
  } catch (const common::IOFailure&) {
  }
  platform::PreprocessOutput output = cw::veryPlainPreprocess<common::NoExtensions>(
      options, configuration.toolArch, translator::clang::Endian::UnknownEndian, cw::noExtensions,
      macroNames, inputPath, {"-xc", "-Wno-null-character"},
      source ? std::optional<std::string_view>(*source) : std::nullopt);
  // Both line tables must be taken out before `output` is moved into requirePreprocessed below.
  platform::DirectiveLines directiveLines = std::move(output.directiveLines);
  const platform::MainLines mainLines = std::move(output.mainLines);
  const std::string preprocessed = cw::requirePreprocessed(termination, std::move(output));
  // The parser and directivePlaces both work on this re-encoded text. The offsets are counted in
  // it, so passing `preprocessed` to one of them could put the directives in the wrong places.
  const std::string text = common::encodeUtf8(common::decodeUtf8(preprocessed));
  auto parsed = parseRPN(
      inputPath, text, options, configuration,
      directivePlaces(text, std::move(directiveLines), mainLines, source ? linesOf(*source) : 0));
  if (!parsed)
    return std::unexpected(std::move(parsed.error()));
  // Warnings go to the error stream and do not fail the compilation.
  for (const std::string& warning : parsed->warnings)
    std::cerr << warning << '\n';
  return addNull(parsed->program);
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& definesForRAM() {
  static const std::vector<std::string> names{cw::vendorDefine("RAM_USE")};
  return names;
}

const std::vector<std::string>& definesForModule() {
  static const std::vector<std::string> names{cw::vendorDefine("MODULE_USE")};
  return names;
}

bool isRawPath(std::string_view path) {
  // Takes the last extension alone, so "prog.raw.txt" is not raw; a file named just ".raw" has no
  // extension and is not raw either.
  std::string extension = std::filesystem::path(path).extension().string();
  // Taking the character as unsigned matters for bytes from 0x80: std::tolower is undefined for
  // negative values other than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".raw";
}

std::expected<Program, Messages> rawProgram(const std::string& path, std::string_view bytes) {
  auto decoded = decodeRaw(bytes);
  if (!decoded)
    return std::unexpected(Messages{path + ": " + decoded.error()});
  const std::vector<RpnInstr>& steps = *decoded;
  Program program;
  // The number the next kept step that is not a null will get. For the steps 1, null, 2 the
  // numbers are 1, 1, 2, as the null takes counter - 1 and leaves the counter alone.
  std::int64_t counter = 1;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const RpnInstr& step = steps[i];
    std::int64_t number = counter;
    if (isNull(step)) {
      if (i == 0 || !isNumber(steps, i - 1) || !isNumber(steps, i + 1))
        continue;
      number = counter - 1;
    } else {
      ++counter;
    }
    program.push_back(
        a::INode<RpnInstr>{step, a::RpnContext{path, number, common::show(step), std::nullopt}});
  }
  return program;
}

std::expected<std::pair<std::int64_t, Program>, Messages>
readRPN(const StepCheck& stepCheck, const Rewrite& rewrite, const JumpStage& jumpStage,
        ChainStart chainStart, const std::string& inputPath, const NutOptions& options,
        const NutConfiguration& configuration, const std::vector<std::string>& macroNames,
        const common::TerminationSupport& termination) {
  // The two readers report differently: an IOFailure from reading a raw file is not caught here
  // and reaches the caller, while decoding and parsing problems come back as messages.
  std::expected<Program, Messages> program =
      isRawPath(inputPath)
          ? rawProgram(inputPath, common::readFileBytes(inputPath))
          : sourceProgram(inputPath, options, configuration, macroNames, termination);
  // Each stage runs only while `program` holds a value, so the messages of the first failure pass
  // unchanged through the remaining checks to the return below.
  if (program)
    program = sanityCheckProgram(*program);
  if (program)
    program = stepCheck(*program);
  // The rewrite cannot fail, and the jump stage sees its result, not the program that was checked.
  if (program)
    program = jumpStage(rewrite(*program));
  if (!program)
    return std::unexpected(std::move(program.error()));
  return buildChain(*program, chainStart);
}

} // namespace vornale::translator::target::nut::rpn::compiler
