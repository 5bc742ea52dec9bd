#include "platform/preprocessor.hpp"

// The only source that sees clang's headers.
#include <clang/Basic/Diagnostic.h>
#include <clang/Basic/DiagnosticOptions.h>
#include <clang/Basic/SourceManager.h>
#include <clang/Basic/SourceManagerInternals.h>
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
#include <clang/Lex/PPCallbacks.h>
#include <clang/Lex/Preprocessor.h>
#include <clang/Lex/PreprocessorOptions.h>
#include <llvm/Support/Host.h>
#include <llvm/Support/MemoryBuffer.h>
#include <llvm/Support/raw_ostream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vornale::platform {

namespace {

// Where a line of the text comes from: the main file's line (0: another
// file's) and the line and file name the program means there, as gcc
// numbers them.
struct Place {
  std::uint32_t mainLine = 0;
  std::uint64_t line = 1;
  std::string file;
  // For the place after a line directive: the directive (its index in the
  // text and how a word on its line would be reached are the stream's).
  std::optional<DirectiveLine> directive = std::nullopt;
};

// The numbering of a file's lines from a line marker or line directive on:
// physical line `from` on is line `line` + (p - `from`) of `file`.
struct LineNote {
  unsigned from;
  std::uint64_t line;
  std::string file;
};

// Whether a file change at `location` comes of a line directive (`#line N
// "FILE"`, or a line marker of a C source) that ends there.
bool isLineDirective(const clang::SourceManager& sources, clang::SourceLocation location,
                     clang::PPCallbacks::FileChangeReason reason, clang::FileID previous) {
  using Reason = clang::PPCallbacks::FileChangeReason;
  return reason == Reason::RenameFile || (reason == Reason::ExitFile && previous.isInvalid()) ||
         (reason == Reason::EnterFile && sources.getFileOffset(location) != 0);
}

// The preprocessor notes a line directive at its number, so that the lines
// after it count from the number's line: a comment that runs on from the
// directive onto later lines would raise every presumed line (`__LINE__`,
// the messages, the printer's own line count) by those lines. This moves
// the directive's note, the last of its file, to the directive's last line
// (its line feed, or the end of a file without one), where gcc counts
// from. It must run before any other callback reads the note. The
// note's own place, the directive's number, goes to `numberAt`.
class DirectiveNotes : public clang::PPCallbacks {
public:
  DirectiveNotes(clang::SourceManager& sources, std::optional<unsigned>& numberAt)
      : sources_(sources), numberAt_(numberAt) {}

  void FileChanged(clang::SourceLocation after, FileChangeReason reason,
                   clang::SrcMgr::CharacteristicKind, clang::FileID previous) override {
    if (after.isInvalid() || !isLineDirective(sources_, after, reason, previous))
      return;
    const auto [file, offset] = sources_.getDecomposedLoc(after);
    const unsigned lastByte =
        sources_.getColumnNumber(file, offset) == 1 && offset > 0 ? offset - 1 : offset;
    clang::LineTableInfo& table = sources_.getLineTable();
    const auto entries = std::find_if(table.begin(), table.end(),
                                      [&](const auto& notes) { return notes.first == file; });
    if (entries == table.end() || entries->second.empty())
      return;
    clang::LineEntry& note = entries->second.back();
    numberAt_ = note.FileOffset;
    if (note.FileOffset < lastByte &&
        sources_.getLineNumber(file, note.FileOffset) != sources_.getLineNumber(file, lastByte))
      note.FileOffset = lastByte;
  }

private:
  clang::SourceManager& sources_;
  std::optional<unsigned>& numberAt_;
};

// What the preprocessor knows of where each token and each directive
// stands, kept as the places of lines: its line notes counted from the line
// after a directive's last line (its own presumed lines count from the line
// of the directive's number), and the assembler's own line markers that it
// passes on as text.
class LinePlaces : public clang::PPCallbacks {
public:
  explicit LinePlaces(clang::Preprocessor& preprocessor)
      : preprocessor_(preprocessor), sources_(preprocessor.getSourceManager()),
        assembler_(preprocessor.getLangOpts().AsmPreprocessor) {}

  // The place of a location (of a macro expansion: where it is used).
  Place placeOf(clang::SourceLocation location) const {
    location = sources_.getExpansionLoc(location);
    Place place;
    if (location.isInvalid())
      return place;
    const auto [file, offset] = sources_.getDecomposedLoc(location);
    const unsigned physical = sources_.getLineNumber(file, offset);
    if (file == sources_.getMainFileID())
      place.mainLine = physical;
    const auto notes = notes_.find(file.getHashValue());
    const LineNote* note = nullptr;
    if (notes != notes_.end())
      for (auto n = notes->second.rbegin(); n != notes->second.rend() && !note; ++n)
        if (n->from <= physical)
          note = &*n;
    if (note) {
      place.line = note->line + (physical - note->from);
      place.file = note->file;
    } else {
      const clang::PresumedLoc presumed = sources_.getPresumedLoc(location);
      if (presumed.isValid()) {
        place.line = presumed.getLine();
        place.file = presumed.getFilename();
      }
    }
    return place;
  }

  // Called after the printer's own callback, which may have written line
  // markers that wait for the place of `location`.
  void FileChanged(clang::SourceLocation location, FileChangeReason reason,
                   clang::SrcMgr::CharacteristicKind, clang::FileID previous) override {
    if (location.isInvalid())
      return;
    // Entering the main file, before any directive: from now on the notes
    // are moved before the printer reads them.
    if (!notesMoved_) {
      preprocessor_.addPPCallbacks(std::make_unique<DirectiveNotes>(sources_, directiveNumberAt_));
      notesMoved_ = true;
    }
    const bool fromDirective = isLineDirective(sources_, location, reason, previous);
    if (fromDirective)
      noteDirective(location);
    afterReturn_ = reason == ExitFile && !fromDirective;
    clang::SourceLocation includedAt;
    if (reason == EnterFile && !fromDirective)
      includedAt = sources_.getIncludeLoc(sources_.getFileID(location));
    Place at = placeOf(location);
    if (fromDirective && directiveNumberAt_)
      at.directive = directiveEndingAt(location, *directiveNumberAt_);
    directiveNumberAt_.reset();
    // After `#pragma GCC system_header` the printer marks the line after
    // the pragma's (the location is the pragma's): the numbering goes on.
    if (reason == SystemHeaderPragma) {
      ++at.line;
      if (at.mainLine != 0)
        ++at.mainLine;
    }
    if (placeMarkers)
      placeMarkers(at, includedAt.isValid() ? placeOf(includedAt) : Place{});
  }

  // The printer writes a pragma that it does not know as it stands, but
  // the preprocessor reads its tokens without the watcher.
  void PragmaDirective(clang::SourceLocation location, clang::PragmaIntroducerKind) override {
    if (placePragma)
      placePragma(placeOf(location));
  }

  // The tokens as the printer takes them, before it reads them.
  void watch(clang::Token& token) {
    // The end of a directive's line comes as a token of its own after a
    // '#' line that the preprocessor passes on; the printer prints none.
    if (token.isOneOf(clang::tok::eof, clang::tok::eod))
      return;
    // The first token after an included file stands at the start of its
    // line, the #include having taken the line before; the preprocessor
    // marks it so only when the file ends with a line feed. Unmarked, the
    // printer would write it on the line of the marker that returns, one
    // line early, as gcc does not. (A '#' there stands in the first
    // column, which tells.)
    if (std::exchange(afterReturn_, false) && !token.is(clang::tok::hash))
      token.setFlag(clang::Token::StartOfLine);
    lastToken_ = token.getLocation();
    tokenPrinted_ = false;
    ++watched_;
    readOwnMarker(token);
  }

  // Whether the token watched last is not printed yet: it is once any
  // text of a line follows the watch.
  bool watchedWaits() const { return !tokenPrinted_ && lastToken_.isValid(); }
  Place watchedPlace() const { return placeOf(lastToken_); }
  void watchedPrinted() { tokenPrinted_ = true; }
  // How many tokens were watched so far.
  std::uint64_t watchCount() const { return watched_; }

  // Whether the token watched last is a '#' that stands in the first column
  // of an assembler source's line, which the printer indents.
  bool watchedStartsAHashLine() const { return ownMarker_ && ownMarker_->tokens == 0; }

  // The line marker of the program's own that the tokens since the line's
  // first make, if they make one: its text and the place it names next.
  // Its numbering holds from the next line on, up to the next marker of the
  // preprocessor, which knows nothing of it (GNU as reads gcc's text so).
  std::optional<std::pair<std::string, Place>> takeOwnMarker() {
    std::optional<OwnMarker> marker = std::exchange(finished_, std::nullopt);
    if (!marker && ownMarker_ && ownMarker_->complete())
      marker = std::exchange(ownMarker_, std::nullopt);
    if (!marker)
      return std::nullopt;
    const auto [file, offset] = sources_.getDecomposedLoc(marker->last);
    const unsigned last = sources_.getLineNumber(file, offset);
    const bool main = file == sources_.getMainFileID();
    Place place{main ? last + 1 : 0, marker->line, marker->file};
    // In an included file, whose lines are not the caller's, the lines it
    // numbers: a word on its first line stands on the line after the
    // text's line before it.
    if (!main)
      place.directive = DirectiveLine{0,
                                      lineOf(marker->first),
                                      0,
                                      {},
                                      false,
                                      1,
                                      includedDirective(file, lineOf(marker->first), last),
                                      true};
    return std::pair{std::move(marker->text), std::move(place)};
  }

  // Rewrites the markers that wait, given the place of the location the
  // callback is about and, entering a file, that of its #include.
  std::function<void(const Place& at, const Place& includedAt)> placeMarkers;
  // Takes the place of a pragma directive that the printer may write next.
  std::function<void(const Place& at)> placePragma;

private:
  // A line `# N "FILE" FLAGS...` whose tokens come one at a time.
  struct OwnMarker {
    std::string text = "#";
    int tokens = 0;
    bool valid = true;
    std::uint64_t line = 0;
    std::string file;
    // Its '#' and its last token.
    clang::SourceLocation first;
    clang::SourceLocation last;
    bool complete() const { return valid && tokens >= 2; }
  };

  void readOwnMarker(const clang::Token& token) {
    if (ownMarker_ && !token.isAtStartOfLine()) {
      OwnMarker& marker = *ownMarker_;
      const std::string spelling = preprocessor_.getSpelling(token);
      const bool digits =
          token.is(clang::tok::numeric_constant) &&
          std::ranges::all_of(spelling, [](char c) { return c >= '0' && c <= '9'; });
      if (marker.tokens == 0 && digits) {
        marker.line = std::strtoull(spelling.c_str(), nullptr, 10);
      } else if (marker.tokens == 1 && token.is(clang::tok::string_literal) &&
                 spelling.size() >= 2) {
        for (std::size_t i = 1; i + 1 < spelling.size(); ++i) {
          if (spelling[i] == '\\' && i + 2 < spelling.size())
            ++i;
          marker.file += spelling[i];
        }
      } else if (marker.tokens < 2 || !digits) {
        marker.valid = false;
      }
      ++marker.tokens;
      (marker.text += ' ') += spelling;
      marker.last = token.getLocation();
      return;
    }
    // The line before ends here; its marker waits for its line feed.
    finished_.reset();
    if (ownMarker_ && ownMarker_->complete())
      finished_ = std::move(ownMarker_);
    ownMarker_.reset();
    // The preprocessor hands such a '#' on again as the first of two
    // tokens, without its mark of a line's start: its column tells.
    if (assembler_ && token.is(clang::tok::hash) && token.getLocation().isFileID() &&
        sources_.getFileID(token.getLocation()) != preprocessor_.getPredefinesFileID() &&
        sources_.getSpellingColumnNumber(token.getLocation()) == 1)
      ownMarker_.emplace().first = token.getLocation();
  }

  // A line directive (`#line N "FILE"`, or a line marker of a C source)
  // whose end is `after`, where the preprocessor goes on: the line after
  // its last line is line N, whichever line the N stands on.
  void noteDirective(clang::SourceLocation after) {
    const auto [file, offset] = sources_.getDecomposedLoc(after);
    const clang::LineEntry* entry = sources_.getLineTable().FindNearestLineEntry(file, offset);
    if (!entry)
      return;
    const clang::PresumedLoc presumed = sources_.getPresumedLoc(after);
    unsigned from = sources_.getLineNumber(file, offset);
    if (sources_.getColumnNumber(file, offset) != 1)
      ++from;
    notes_[file.getHashValue()].push_back(
        {from, entry->LineNo, presumed.isValid() ? presumed.getFilename() : ""});
  }

  // The line directive whose number stands at `numberAt` and whose end is
  // `after`: where it starts and, in an included file, its text and lines.
  DirectiveLine directiveEndingAt(clang::SourceLocation after, unsigned numberAt) const {
    const auto [file, offset] = sources_.getDecomposedLoc(after);
    DirectiveLine directive{0, directiveLine(file, numberAt), 0, {}};
    const Place shown = placeOf(sources_.translateLineCol(file, directive.line, 1));
    directive.shownLine = shown.line;
    directive.shownFile = shown.file;
    if (file == sources_.getMainFileID())
      return directive;
    // `after` is the start of the line after the directive's last, or the
    // end of a file without a final line feed.
    unsigned last = sources_.getLineNumber(file, offset);
    if (sources_.getColumnNumber(file, offset) == 1 && last > 1)
      --last;
    directive.included = includedDirective(file, directive.line, last);
    return directive;
  }

  // The line of a location in its file.
  unsigned lineOf(clang::SourceLocation location) const {
    const auto [file, offset] = sources_.getDecomposedLoc(location);
    return sources_.getLineNumber(file, offset);
  }

  // A directive of an included file from line `first` to line `last`.
  IncludedDirective includedDirective(clang::FileID file, unsigned first, unsigned last) const {
    const llvm::StringRef text = sources_.getBufferData(file);
    const unsigned start =
        sources_.getDecomposedLoc(sources_.translateLineCol(file, first, 1)).second;
    const llvm::StringRef line = text.substr(start).take_until([](char c) { return c == '\n'; });
    // The line of the file's end, from the table of line starts that the
    // source manager makes once per file: counting the line feeds at each
    // directive would cost the file's length each time.
    const std::uint64_t lineFeeds = sources_.getLineNumber(file, text.size()) - 1;
    const std::uint64_t lines = lineFeeds + (!text.empty() && !text.endswith("\n"));
    return IncludedDirective{line.rtrim('\r').str(), last, lines > last ? lines - last : 0};
  }

  // The line a directive whose number stands at `numberAt` starts on: the
  // number's, or an earlier one that a backslash continues onto it.
  unsigned directiveLine(clang::FileID file, unsigned numberAt) const {
    const llvm::StringRef text = sources_.getBufferData(file);
    std::size_t start = text.rfind('\n', std::min<std::size_t>(numberAt, text.size()));
    while (start != llvm::StringRef::npos && start > 0) {
      std::size_t end = start;
      while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
      if (end == 0 || text[end - 1] != '\\')
        break;
      start = text.rfind('\n', end - 1);
    }
    const unsigned lineStart =
        start == llvm::StringRef::npos ? 0 : static_cast<unsigned>(start + 1);
    return sources_.getLineNumber(file, lineStart);
  }

  clang::Preprocessor& preprocessor_;
  clang::SourceManager& sources_;
  bool assembler_;
  // By file, in the order of their lines.
  std::unordered_map<unsigned, std::vector<LineNote>> notes_;
  clang::SourceLocation lastToken_;
  bool tokenPrinted_ = true;
  // Whether the preprocessor has just returned from an included file.
  bool afterReturn_ = false;
  std::uint64_t watched_ = 0;
  std::optional<OwnMarker> ownMarker_;
  std::optional<OwnMarker> finished_;
  bool notesMoved_ = false;
  // Where the number of the line directive that ends now stands.
  std::optional<unsigned> directiveNumberAt_;
};

// A printed line marker `# N "FILE"REST`: its REST (the flags), when the
// line is one.
std::optional<std::string_view> markerRest(std::string_view line) {
  if (!line.starts_with("# "))
    return std::nullopt;
  std::size_t i = 2;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9')
    ++i;
  if (i == 2 || line.substr(i, 2) != " \"")
    return std::nullopt;
  for (i += 2; i < line.size(); ++i) {
    if (line[i] == '\\')
      ++i;
    else if (line[i] == '"')
      return line.substr(i + 1);
  }
  return std::nullopt;
}

std::string markerLine(const Place& place, std::string_view rest) {
  std::string line = "# " + std::to_string(place.line) + " \"";
  llvm::raw_string_ostream escaped(line);
  escaped.write_escaped(place.file);
  escaped.flush();
  (line += '"') += rest;
  return line;
}

// A stream that takes the printed text as it is written (unbuffered, so
// that each write meets the callbacks and tokens it belongs to), gives each
// line its place, renumbers the printer's line markers by the places they
// stand for, and hands the lines on in pieces. The first piece is small, so
// that the reader starts on the text early; each later one is twice the
// size of the one before, up to `largestChunkBytes`. The sink is the only
// code called from a clang frame.
class PlacedLineStream : public llvm::raw_ostream {
public:
  PlacedLineStream(const PreprocessedChunkSink& sink, LinePlaces& places)
      : sink_(sink), places_(places) {
    SetUnbuffered();
    // Entering a file, the printer may first mark the line of the
    // #include, then the file.
    places_.placeMarkers = [this](const Place& at, const Place& includedAt) {
      std::size_t last = waiting_.size();
      for (std::size_t i = 0; i < waiting_.size(); ++i)
        if (waiting_[i].marker)
          last = i;
      for (std::size_t i = 0; i < waiting_.size(); ++i)
        if (waiting_[i].marker) {
          resolve(waiting_[i], i == last || includedAt.file.empty() ? at : includedAt);
          // Only the marker of the change itself comes of a directive.
          if (i != last)
            waiting_[i].directive.reset();
        }
      pragmaAt_.reset();
      release();
    };
    places_.placePragma = [this](const Place& at) { pragmaAt_ = {at, ++pragmasRead_}; };
  }
  ~PlacedLineStream() override {
    flush();
    if (!line_.empty())
      endLine(false);
    for (Waiting& waiting : waiting_)
      waiting.marker = false;
    release();
    if (!chunk_.text.empty())
      sink_(std::move(chunk_));
  }

private:
  static constexpr std::size_t firstChunkBytes = 4 * 1024;
  static constexpr std::size_t largestChunkBytes = 64 * 1024;

  // A finished line that waits for the lines before it, or, as a marker of
  // the printer's, for its place.
  struct Waiting {
    std::string text;
    bool lineFeed;
    bool marker;
    std::uint32_t mainLine;
    std::optional<DirectiveLine> directive = std::nullopt;
    // For a marker of the printer's, once placed: the number it gives the
    // next line.
    std::optional<std::uint64_t> markerNumber = std::nullopt;
    // Whether the printer wrote text on it (tokens, a line it passes on).
    bool hasText = false;
  };

  void write_impl(const char* bytes, std::size_t size) override {
    written_ += size;
    for (std::size_t i = 0; i < size; ++i) {
      const char c = bytes[i];
      if (c == '\n') {
        endLine(true);
        continue;
      }
      if (line_.empty()) {
        directiveLine_ = c == '#';
        linePragma_ = pragmaAt_;
      }
      if (!directiveLine_ && c != ' ' && c != '\t') {
        // The first text of a line is its first token's.
        if (!linePlaced_) {
          lineMainLine_ = places_.watchedWaits() ? places_.watchedPlace().mainLine : nextMainLine_;
          hashInFirstColumn_ = c == '#' && places_.watchedStartsAHashLine();
          // Text after a pragma that the printer did not write (one the
          // preprocessor knows).
          pragmaAt_.reset();
        }
        linePlaced_ = true;
        places_.watchedPrinted();
      }
      line_ += c;
      lastByteWatch_ = places_.watchCount();
    }
  }
  std::uint64_t current_pos() const override { return written_; }

  void endLine(bool lineFeed) {
    Waiting line{std::move(line_), lineFeed, false, 0};
    line_.clear();
    if (std::optional<std::pair<std::string, Place>> own = takeOwnMarker()) {
      // The tokens of the line were a line marker of the program's own; a
      // '#' that the printer puts on the line a marker just started stands
      // in the first column.
      line.text = std::move(own->first);
      line.mainLine = own->second.mainLine;
      line.directive = std::move(own->second.directive);
      nextMainLine_ = line.mainLine;
      tokensPrinted();
    } else if (directiveLine_ && markerRest(line.text)) {
      line.marker = true;
      // A marker the printer writes to reach the line of the token it
      // takes next stands for that token's line; any other waits for the
      // callback after the printer's.
      if (places_.watchedWaits())
        resolve(line, places_.watchedPlace());
    } else if (linePlaced_) {
      // A '#' that stood in the first column stands there again, as gcc
      // prints it: GNU as reads such a line as a comment.
      if (hashInFirstColumn_)
        line.text.erase(0, line.text.find('#'));
      line.mainLine = lineMainLine_;
      nextMainLine_ = line.mainLine == 0 ? 0 : line.mainLine + 1;
    } else if (directiveLine_ && linePragma_ && line.text.starts_with("#pragma")) {
      // The pragma stands at its directive, and so do the markers the
      // printer wrote to reach it.
      const Place& at = linePragma_->place;
      for (Waiting& waiting : waiting_)
        if (waiting.marker)
          resolve(waiting, at);
      line.mainLine = at.mainLine;
      nextMainLine_ = line.mainLine == 0 ? 0 : line.mainLine + 1;
      if (pragmaAt_ && pragmaAt_->number == linePragma_->number)
        pragmaAt_.reset();
    } else {
      // A line without a token of its own, or one that starts with a '#'
      // token in the first column.
      if (directiveLine_)
        tokensPrinted();
      line.mainLine = nextMainLine_;
      if (nextMainLine_ != 0)
        ++nextMainLine_;
    }
    line.hasText = !line.marker && !line.markerNumber &&
                   line.text.find_first_not_of(" \t") != std::string::npos;
    directiveLine_ = false;
    linePlaced_ = false;
    hashInFirstColumn_ = false;
    linePragma_.reset();
    lineMainLine_ = 0;
    waiting_.push_back(std::move(line));
    release();
  }

  // A line that starts with a '#' token in the first column has printed
  // its tokens: the last one watched, unless one was watched after its
  // last byte (the token that the line feed comes before).
  void tokensPrinted() {
    if (directiveLine_ && lastByteWatch_ == places_.watchCount())
      places_.watchedPrinted();
  }

  // The own line marker that the line's tokens make: only a line of text
  // or one that starts with the '#' of its tokens can be one.
  std::optional<std::pair<std::string, Place>> takeOwnMarker() {
    return linePlaced_ || directiveLine_ ? places_.takeOwnMarker() : std::nullopt;
  }

  void resolve(Waiting& line, const Place& place) {
    line.text = markerLine(place, *markerRest(line.text));
    line.mainLine = place.mainLine;
    line.directive = place.directive;
    line.markerNumber = place.line;
    line.marker = false;
    nextMainLine_ = place.mainLine;
  }

  // Moves the lines that wait for nothing to the piece, and hands it on
  // once it is full.
  void release() {
    std::size_t n = 0;
    for (; n < waiting_.size() && !waiting_[n].marker; ++n) {
      chunk_.text += waiting_[n].text;
      if (waiting_[n].lineFeed)
        chunk_.text += '\n';
      if (waiting_[n].directive) {
        DirectiveLine directive = std::move(*waiting_[n].directive);
        directive.index = static_cast<std::uint32_t>(chunk_.mainLines.size());
        if (!directive.own)
          reachFromText(directive);
        chunk_.directiveLines.push_back(std::move(directive));
      }
      countLine(waiting_[n]);
      chunk_.mainLines.push_back(waiting_[n].mainLine);
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
    if (chunk_.text.size() < chunkBytes_)
      return;
    sink_(std::exchange(chunk_, {}));
    chunkBytes_ = std::min(2 * chunkBytes_, largestChunkBytes);
  }

  // A word on the directive's first line: the printer reaches a line up to
  // eight lines after the line it stands on (that of its last text, or the
  // one a marker started) with line feeds, any other with a line marker.
  void reachFromText(DirectiveLine& directive) const {
    if (cursorLine_ && directive.shownLine >= *cursorLine_ &&
        directive.shownLine - *cursorLine_ <= 8) {
      directive.afterMarker = false;
      directive.linesOn = directive.shownLine - lastLine_;
    }
  }

  // Counts a line handed on in the numbering of the printer's markers.
  void countLine(const Waiting& line) {
    if (line.markerNumber) {
      nextLine_ = *line.markerNumber;
      lastLine_ = nextLine_ - 1;
      cursorLine_ = nextLine_;
      return;
    }
    lastLine_ = nextLine_++;
    cursorLine_ = line.hasText ? lastLine_ : nextLine_;
  }

  const PreprocessedChunkSink& sink_;
  LinePlaces& places_;
  std::string line_;
  bool directiveLine_ = false;
  bool linePlaced_ = false;
  bool hashInFirstColumn_ = false;
  std::uint32_t lineMainLine_ = 0;
  // The place of the pragma directive read last, until the printer writes
  // it or goes on without it, and the one read last when the line now
  // written began: the printer ends a pragma's line only once it writes the
  // next, perhaps after the next pragma is read.
  struct PragmaPlace {
    Place place;
    std::uint64_t number;
  };
  std::optional<PragmaPlace> pragmaAt_;
  std::optional<PragmaPlace> linePragma_;
  std::uint64_t pragmasRead_ = 0;
  // The tokens watched when the last byte of the line was written.
  std::uint64_t lastByteWatch_ = 0;
  // The main file's line that a line without a token of its own comes from.
  std::uint32_t nextMainLine_ = 0;
  std::deque<Waiting> waiting_;
  // In the numbering of the printer's markers (a source's own markers are
  // text to it): the next line handed on, the last one and the one the
  // printer stands on (none before its first marker).
  std::uint64_t nextLine_ = 1;
  std::uint64_t lastLine_ = 0;
  std::optional<std::uint64_t> cursorLine_;
  PreprocessedChunk chunk_;
  // The size at which the lines pending pass on.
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
    clang::Preprocessor& preprocessor = instance.getPreprocessor();
    auto owned = std::make_unique<LinePlaces>(preprocessor);
    LinePlaces& places = *owned;
    // Added before the printer's, so called after them.
    preprocessor.addPPCallbacks(std::move(owned));
    // The watcher is handed the printer's own token, which the printer
    // reads after it.
    preprocessor.setTokenWatcher(
        [&places](const clang::Token& token) { places.watch(const_cast<clang::Token&>(token)); });
    {
      PlacedLineStream out(sink_, places);
      clang::DoPrintPreprocessedInput(preprocessor, &out, instance.getPreprocessorOutputOpts());
    }
    places.placeMarkers = nullptr;
    places.placePragma = nullptr;
    preprocessor.setTokenWatcher(nullptr);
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
  // Messages name the place a line directive gives (`#line N "FILE"`), as
  // every other message of the programs does and as gcc does.
  diagnosticOptions->ShowPresumedLoc = true;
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
  output.errors = preprocessInputInChunks(
      path, arguments, architecture, byteOrder, predefinedMacros, contents,
      [&](PreprocessedChunk chunk) {
        for (DirectiveLine& d : chunk.directiveLines) {
          d.index += static_cast<std::uint32_t>(output.mainLines.size());
          output.directiveLines.push_back(d);
        }
        output.text += chunk.text;
        output.mainLines.insert(output.mainLines.end(), chunk.mainLines.begin(),
                                chunk.mainLines.end());
      });
  return output;
}

} // namespace vornale::platform
