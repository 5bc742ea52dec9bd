#pragma once
// The C preprocessor of the assembler and the RPN compiler: one source file
// run through clang's preprocessor in this process, the output kept in
// memory. It stands where the toolchain's design has a C front-end library
// with a preprocessing entry point; the inputs are those of that entry point.
//
// The arguments are read as clang's driver reads a command line (-I, -isystem,
// -D, -W..., -M..., -x ...); a source without -x is preprocessed as
// assembler-with-cpp. No host macro is predefined (no `linux`, `unix`,
// `__x86_64__`); the predefined-macro vector supplies the toolchain's own.
// Diagnostics go to standard error and are counted; they name the place
// that line directives give, as the other messages of the tools do.
//
// The line markers of the text number the lines as gcc does: the line
// after a line directive's last line takes the directive's number, however
// many lines the directive runs over. Each line of the text also carries
// the line of the main source file it comes from, taken from the
// preprocessor's own locations. In an assembler source a line of its own
// `# N "FILE" FLAGS...`, which the preprocessor passes on as text, is a line
// marker of the program's own (GNU as reads it so): it is written as one.
// The first token after an included file starts its line, also when the
// file ends without a line feed, and `#pragma GCC system_header` leaves the
// numbering of its file's lines as it was, as with gcc.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::platform {

// Per line of a preprocessed text, the line of the main source file that
// the line comes from: for a line of text, the line its first token was
// read from (a macro's expansion counts where the macro is used), or for a
// line without a token the line after that of the line before; for a line
// marker, the line it names as the next. 0: a line of another file (an
// included one, the built-in definitions).
using MainLines = std::vector<std::uint32_t>;

// A line directive of an included file: the text of the line it starts
// on, without its line feed, its last line, and how many lines of the file
// follow that line, which the directive numbers.
struct IncludedDirective {
  std::string text;
  std::uint32_t lastLine;
  std::uint64_t linesAfter;
  friend bool operator==(const IncludedDirective&, const IncludedDirective&) = default;
};

// A line marker of a preprocessed text that comes of a line directive
// (`#line`, a line marker of a C source, an assembler source's own line
// marker in an included file): the index of its line in the
// text and the line of its file the directive starts on, which a directive
// that runs on over lines leaves behind, and that line's number and file
// name as the lines before the directive number them.
struct DirectiveLine {
  std::uint32_t index;
  std::uint32_t line;
  std::uint64_t shownLine;
  std::string shownFile;
  // Whether a word on the directive's first line would come after a line
  // marker that the preprocessor writes to reach it, as it does for a line
  // nine or more lines after the one it stands on (its last text's, or the
  // one its last marker started; gcc too); such a marker ends the numbering
  // that a source's own `# N "FILE"` line gives. Else how many lines on that
  // line is from the text's line before the directive's marker.
  bool afterMarker = true;
  std::uint64_t linesOn = 0;
  // For a directive of an included file; a main file's lines are the
  // caller's own.
  std::optional<IncludedDirective> included = std::nullopt;
  // Whether it is an assembler source's own line marker in an included
  // file, which the preprocessor passes on as text: its numbering is none
  // of the preprocessor's (`shownLine` and `shownFile` are empty), and a
  // word on its line stands on the line after the text's line before it.
  bool own = false;
  friend bool operator==(const DirectiveLine&, const DirectiveLine&) = default;
};
using DirectiveLines = std::vector<DirectiveLine>;

struct PreprocessOutput {
  // The preprocessed bytes with line markers (`# N "file" flags`); empty
  // when the run produced no text (dependency output, no invocation).
  std::string text;
  // The errors reported (fatal ones included); a run with any has failed.
  int errors = 0;
  // One entry per line of `text`.
  MainLines mainLines;
  // In the order of their lines.
  DirectiveLines directiveLines = {};
};

// Preprocesses `path`. `arguments` is led by the calling tool's name, which
// is not passed on (clang sees "clang"). `architecture` and `byteOrder` are
// the tool's processor-family and byte-order codes; no clang target exists
// for them, so they select no predefined macros. `predefinedMacros` holds,
// read from its end, macro names each followed by its value up to an empty
// entry, then names defined without a value (as 1, like `-D NAME`); they are
// defined in that order, before the -D and -U arguments. `contents`, when
// given, are the bytes of `path` as the caller has read them: they are
// preprocessed in place of the file, which is not opened again (a pipe
// yields its bytes only once); line markers still name `path`.
PreprocessOutput preprocessInput(const std::string& path, const std::vector<std::string>& arguments,
                                 std::int32_t architecture, std::int32_t byteOrder,
                                 const std::vector<std::string>& predefinedMacros,
                                 std::optional<std::string_view> contents = std::nullopt);

// A piece of the preprocessed text: whole lines, except that the last piece
// may end without a line feed, and each line's entry of `MainLines`.
struct PreprocessedChunk {
  std::string text;
  MainLines mainLines;
  // Indexed by the lines of the piece.
  DirectiveLines directiveLines = {};
};

// Takes the preprocessed text a piece at a time, in order.
using PreprocessedChunkSink = std::function<void(PreprocessedChunk chunk)>;

// Preprocesses `path` as preprocessInput does, handing the text to `sink` as
// it is made (nothing when the run makes no text); gives the number of
// errors reported. The sink is called on the calling thread.
int preprocessInputInChunks(const std::string& path, const std::vector<std::string>& arguments,
                            std::int32_t architecture, std::int32_t byteOrder,
                            const std::vector<std::string>& predefinedMacros,
                            std::optional<std::string_view> contents,
                            const PreprocessedChunkSink& sink);

} // namespace vornale::platform
