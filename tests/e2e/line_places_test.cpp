// gorvel and quenlo number the lines of a source as gcc's preprocessor
// does: generated sources of preprocessor shapes (conditional groups nested
// and left out, line directives over one line or several, line directives
// by macro and by `__LINE__`, empty and continued macros, macro calls over
// lines, includes, block comments over lines, the line-marker form,
// pragmas, `#warning` and a last `#error`, an include that ends without a
// line feed and one with `#pragma GCC system_header`, and refused line
// directives, in the main file and in an included one, and the line-marker
// form before groups left out of about the length at which the
// preprocessor marks the next line), each word's message compared with the
// line that gcc's line markers give the word and each `#warning` and
// `#error` with gcc's message, a refused directive's with the line gcc
// gives a word in its place (quenlo's first refusal ends its run with that
// message alone); and gorvel's listing, each
// word (`__LINE__` values among them) listed in gcc's order under the line
// gcc gives it, an included file's words right after its `#include` line.
//
// VORNALE_LINE_PLACES_SOURCES=N and VORNALE_LINE_PLACES_SEED=S run more
// sources, or others, by hand.

#include "run_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace line_places_test {
namespace {

// A word of the source and the place a message or gcc gives it.
struct Placed {
  std::string file;
  long line;
  std::string word;
  friend auto operator<=>(const Placed&, const Placed&) = default;
  friend void PrintTo(const Placed& p, std::ostream* out) {
    *out << p.file << ":" << p.line << " " << p.word;
  }
};

std::string withoutDotSlash(std::string file) {
  return file.starts_with("./") ? file.substr(2) : file;
}

// The words of `pattern` in gcc's preprocessed text, each at the line its
// markers give it; a line `# N "FILE" FLAGS` makes the next line line N of
// FILE, as GNU as reads it too.
std::vector<Placed> gccPlaces(const std::string& text, const std::regex& pattern) {
  static const std::regex marker(R"re(^# (\d+) "([^"]*)".*$)re");
  std::vector<Placed> places;
  std::string file;
  long line = 1;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, marker)) {
      line = std::stol(m[1]);
      file = withoutDotSlash(m[2]);
      continue;
    }
    for (auto w = std::sregex_iterator(l.begin(), l.end(), pattern); w != std::sregex_iterator();
         ++w)
      places.push_back({file, line, (*w)[1]});
    ++line;
  }
  return places;
}

// The words of the messages that match `message` (file, line, word).
std::vector<Placed> messagePlaces(const std::string& err, const std::regex& message) {
  std::vector<Placed> places;
  std::istringstream lines(err);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, message))
      places.push_back({withoutDotSlash(m[1]), std::stol(m[2]), m[3]});
  }
  return places;
}

// Only the first place of each word: a missing label is reported once.
std::vector<Placed> firstOfEach(const std::vector<Placed>& places) {
  std::vector<Placed> first;
  for (const Placed& p : places)
    if (std::ranges::none_of(first, [&](const Placed& f) { return f.word == p.word; }))
      first.push_back(p);
  return first;
}

// What a source's words are: gorvel's unknown instructions, gorvel's
// words of known values (`.con N`, `.con __LINE__`) for its listing, or
// quenlo's jumps to labels of their own that the program lacks.
enum class Words { Unknown, Listed, Jumps };

// Writes sources of random shapes.
class ShapeWriter {
public:
  ShapeWriter(unsigned long seed, Words words)
      : random_(static_cast<std::mt19937::result_type>(seed)), rpn_(words == Words::Jumps),
        listed_(words == Words::Listed), refusals_(words != Words::Listed) {}

  // A source's text holds `refusedLine` where a refused line directive
  // stands and `farName` for the name of the included file with one.
  static constexpr char refusedLine = '\x01';
  static constexpr char farName = '\x02';

  std::string source() {
    words_ = 0;
    markerForm_ = false;
    endsInError_ = false;
    refused_ = false;
    std::string text = "#define E\n#define F(a) a\n#define LN 70\n";
    text += rpn_ ? "LBL \"U\"\n" : "";
    const int shapes = pick(3, 9);
    for (int i = 0; i < shapes; ++i)
      text += shape(0);
    // An error ends the run with the preprocessor's messages alone; the
    // listing needs a run that succeeds.
    // The preprocessor's own messages after a refused directive keep the
    // numbering that the assembler refuses.
    if (!listed_ && !refused_ && pick(0, 3) == 0) {
      endsInError_ = true;
      text += "#error e" + std::to_string(++words_) + "\n";
    }
    // A refused directive numbers the lines to the end.
    text += refused_ ? filler() + "\n" + filler() + "\n" : "";
    text += rpn_ ? "END\n" : "";
    return text;
  }

  // Whether the source made last ends in an `#error`.
  bool endsInError() const { return endsInError_; }

private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string word() {
    ++words_;
    if (rpn_) {
      const int label = words_ % 90 + 1;
      return std::string("GTO ") + (label < 10 ? "0" : "") + std::to_string(label);
    }
    return (listed_ ? " .con " : " w") + std::to_string(words_);
  }
  std::string filler() { return rpn_ ? "STO 01" : " nop"; }

  std::string group(int depth) {
    std::string text;
    for (int i = pick(0, 3); i > 0; --i)
      text += shape(depth + 1);
    return text;
  }

  std::string shape(int depth) {
    if (refusals_ && pick(0, 9) == 0)
      return refusalShape();
    if (pick(0, 9) == 0)
      return lineShape();
    switch (pick(0, depth < 2 ? 17 : 12)) {
    case 0:
    case 1: return word() + "\n";
    case 2: return word() + " /* a\n b */\n";
    case 3: return "/* a\n b */ " + word() + "\n";
    case 4: return std::string(static_cast<std::size_t>(pick(1, 12)), '\n');
    case 5: return "#line " + std::to_string(pick(1, 400)) + "\n";
    case 6: return "#line " + std::to_string(pick(1, 400)) + " /* x\n z */\n";
    case 7:
      return "#line " + std::to_string(pick(1, 400)) + " \\\n \"f" + (rpn_ ? ".rpn" : ".s") +
             "\"\n";
    case 8: return "#line LN\n";
    case 9: return "E\n" + filler() + "\n";
    case 10: return "#define M \\\n " + filler() + "\n";
    case 11: return " F(\n" + word() + "\n )\n";
    // After a line of text: right after a line marker gcc may print the
    // '#' indented, where GNU as reads no marker.
    case 12:
      markerForm_ = true;
      return filler() + "\n# " + std::to_string(pick(1, 400)) + " \"o" + (rpn_ ? ".rpn" : ".s") +
             "\"\n";
    case 13: return "#if 0\n" + group(depth) + "#endif\n";
    case 14: return "#ifdef X\n" + group(depth) + "#else\n" + group(depth) + "#endif\n";
    case 15: return "#ifndef X\n" + group(depth) + "#elif defined(X)\n" + group(depth) + "#endif\n";
    case 16: return "#ifdef X\n#if 0\n" + group(depth) + "#endif\n" + group(depth) + "#endif\n";
    default: return include();
    }
  }

  // The included files: one with a line directive over lines, one that
  // ends without a line feed, one after `#pragma GCC system_header`.
  // After the one without a line feed, the next line's first word often
  // stands after a comment over lines.
  std::string include() {
    static const char* const names[] = {"inc", "nonl", "sys"};
    const int name = pick(0, 2);
    const std::string text =
        std::string("#include \"") + names[name] + (rpn_ ? ".rpn" : ".h") + "\"\n";
    return name == 1 && pick(0, 1) == 0 ? text + "/* a\n b */ " + word() + "\n" : text;
  }

  // `__LINE__` as a line directive's number and as a word's value, and
  // lines that the preprocessor passes on and the assembler passes over.
  // gcc prints no pragma in an assembler source where clang's printer
  // writes it, so the two may end a run of empty lines after it apart, one
  // with a line marker, one without; the numbering of the line-marker form
  // ends at the preprocessor's next marker, so no pragma comes after it.
  std::string lineShape() {
    // `__LINE__` and the preprocessor's messages after a refused directive
    // keep the numbering that the assembler refuses.
    if (refused_)
      return pick(0, 1) == 0 || rpn_ ? "\n" : "# a comment line\n";
    switch (pick(0, 5)) {
    case 5: return "#warning w" + std::to_string(++words_) + "\n";
    case 0: return "#line __LINE__\n";
    case 1: return "#line __LINE__ /* x\n z */\n";
    case 2: return listed_ ? " .con __LINE__\n" : "#line __LINE__ \\\n\n";
    case 3: return markerForm_ ? "\n" : "#pragma foo bar\n";
    default: return rpn_ ? "\n" : "# a comment line\n";
    }
  }

  // A refused line directive, the include with one, or the line-marker
  // form before a group left out of four to nine lines (the preprocessor
  // marks a line nine or more after its last text), then a word or a
  // refused directive.
  std::string refusalShape() {
    switch (pick(0, 4)) {
    case 0: refused_ = true; return std::string(1, refusedLine) + "\n";
    case 1: refused_ = true; return std::string(1, refusedLine) + " /* a\n b */\n";
    case 2: return std::string("#include \"") + farName + (rpn_ ? ".rpn" : ".h") + "\"\n";
    default: {
      markerForm_ = true;
      std::string text = filler() + "\n# " + std::to_string(pick(1, 400)) + " \"o" +
                         (rpn_ ? ".rpn" : ".s") + "\"\n#if 0\n" +
                         std::string(static_cast<std::size_t>(pick(2, 7)), '\n') + "#endif\n";
      if (pick(0, 1) == 0)
        return text + word() + "\n";
      refused_ = true;
      return text + refusedLine + "\n";
    }
    }
  }

  std::mt19937 random_;
  bool rpn_;
  bool listed_;
  bool refusals_;
  // Whether the source has a refused directive so far.
  bool refused_ = false;
  int words_ = 0;
  // Whether the source has the line-marker form so far.
  bool markerForm_ = false;
  bool endsInError_ = false;
};

struct Tool {
  std::string program;
  std::string sourceName;
  std::string include;
  std::string language; // gcc's -x
  std::regex word;
  std::regex message;
  std::regex refusal;
  bool firstOnly;
  bool takesDefinitions;
};

const unsigned long sources = numberFromEnvironment("VORNALE_LINE_PLACES_SOURCES", 150);
const unsigned long seed = numberFromEnvironment("VORNALE_LINE_PLACES_SEED", 349);

// One generated source, and gcc's text of it with the same definitions.
// gcc, which takes the refused line directives, reads the source with a
// word `wN` (N from 7000 on) in place of each, under the source's name,
// and in place of far.h its copy farw.h.
struct GeneratedRun {
  std::string source;
  std::vector<std::string> args;
  Outcome gcc;
  bool endsInError;
};

// The words that stand in the places of refused directives.
constexpr long firstRefusalWord = 7000;
const std::string refusalWord = "line number out of range";

// The source as gorvel reads it and as gcc does.
std::pair<std::string, std::string> refusalTexts(const std::string& text) {
  std::string ours;
  std::string gcc;
  long next = firstRefusalWord;
  for (const char c : text) {
    if (c == ShapeWriter::refusedLine) {
      ours += "#line 4294967295";
      gcc += " w" + std::to_string(next++);
    } else if (c == ShapeWriter::farName) {
      ours += "far";
      gcc += "farw";
    } else {
      ours += c;
      gcc += c;
    }
  }
  return {ours, gcc};
}

// The `#warning` and `#error` messages: gcc's, which quote the directive,
// and the programs' (clang's), each word at its message's place.
const std::regex gccDirectiveMessage(
    R"(^(.+):(\d+):\d+: (?:warning|error): #(?:warning|error) ([we]\d+)(?: \[-Wcpp\])?$)");
const std::regex directiveMessage(R"(^(.+):(\d+):\d+: (?:warning|error): ([we]\d+)$)");

GeneratedRun generated(const ScratchDirectory& dir, ShapeWriter& writer, const Tool& tool, int i) {
  const bool defineX = i % 2 == 1;
  GeneratedRun run;
  // quenlo takes no -D: the source defines X itself.
  const auto [ours, gcc] =
      refusalTexts((defineX && !tool.takesDefinitions ? "#define X\n" : "") + writer.source());
  run.source = ours;
  dir.write(tool.sourceName, run.source);
  if (defineX && tool.takesDefinitions)
    run.args.push_back("-DX");
  run.args.push_back(tool.sourceName);
  std::vector<std::string> gccArgs = {"-E", "-x", tool.language};
  gccArgs.insert(gccArgs.end(), run.args.begin(), run.args.end());
  if (gcc != ours) {
    dir.write("gcc-" + tool.sourceName, "#line 1 \"" + tool.sourceName + "\"\n" + gcc);
    gccArgs.back() = "gcc-" + tool.sourceName;
  }
  run.gcc = dir.runTool("/usr/bin/gcc", gccArgs);
  run.endsInError = writer.endsInError();
  return run;
}

TEST(LinePlaces, EveryWordStandsOnTheLineGccGivesIt) {
  ScratchDirectory dir("vornale-line-places-");
  dir.write("inc.h", " w900\n#line 6 /* x\n */\n w901\n");
  dir.write("inc.rpn", "GTO 98\n#line 6 /* x\n */\nGTO 99\n");
  dir.write("nonl.h", " w902");
  dir.write("nonl.rpn", "GTO 97");
  dir.write("sys.h", "#pragma GCC system_header\n w903\n\n w904\n");
  dir.write("sys.rpn", "#pragma GCC system_header\nGTO 96\n\nGTO 95\n");
  // Refused at its first line; the lines after it, a line far on and the
  // line after an include keep their numbers.
  const auto writeFar = [&dir](const std::string& name, const std::string& far) {
    dir.write(name, far);
    const std::string farw = std::regex_replace(name, std::regex("far"), "farw");
    dir.write(farw, "#line 1 \"" + name + "\"\n" +
                        std::regex_replace(far, std::regex("#line 4294967295"), " w7999"));
  };
  writeFar("far.h", " w905\n#line 4294967295 /* a\n b */\n w906\n" + std::string(10, '\n') +
                        " w907\n#include \"inc.h\"\n w908\n");
  writeFar("far.rpn", "GTO 91\n#line 4294967295 /* a\n b */\nGTO 92\n" + std::string(10, '\n') +
                          "GTO 93\n#include \"inc.rpn\"\nGTO 94\n");
  const Tool tools[] = {
      {"gorvel", "m.s", "inc.h", "assembler-with-cpp", std::regex(R"(\bw(\d+)\b)"),
       std::regex(R"(^(.+):(\d+): unknown instruction: w(\d+)$)"),
       std::regex(R"(^(.+):(\d+): (line number out of range): the lines after the directive )"
                  R"(pass line 4294967295$)"),
       false, true},
      {"quenlo", "m.rpn", "inc.rpn", "c", std::regex(R"((?:GTO |\bw)(\d\d+))"),
       std::regex(R"(^(.+):(\d+):\d+: unable find matching label\(s\) for: GTO (\d\d)$)"),
       std::regex(R"(^(.+):(\d+):1: (line number out of range) in line marker: 4294967295: )"
                  R"(the lines after it pass line 4294967295$)"),
       true, false},
  };
  for (const Tool& tool : tools) {
    ShapeWriter writer(seed, tool.program == "quenlo" ? Words::Jumps : Words::Unknown);
    for (int i = 0; i < static_cast<int>(sources); ++i) {
      const GeneratedRun run = generated(dir, writer, tool, i);
      ASSERT_EQ(run.gcc.status, run.endsInError ? 1 : 0) << run.gcc.err;
      const Outcome ours = dir.run(tool.program, run.args);
      // A preprocessing error leaves the preprocessor's messages alone.
      std::vector<Placed> expected =
          run.endsInError ? std::vector<Placed>{} : gccPlaces(run.gcc.out, tool.word);
      std::vector<Placed> got = messagePlaces(ours.err, tool.message);
      std::ranges::copy(messagePlaces(ours.err, tool.refusal), std::back_inserter(got));
      for (Placed& p : expected)
        if (std::stol(p.word) >= firstRefusalWord)
          p.word = refusalWord;
      if (tool.firstOnly)
        expected = firstOfEach(expected);
      // quenlo's first refusal ends the run before it looks for labels.
      const auto refusal =
          std::ranges::find(expected, refusalWord, [](const Placed& p) { return p.word; });
      if (tool.firstOnly && refusal != expected.end())
        expected = {*refusal};
      std::ranges::copy(messagePlaces(run.gcc.err, gccDirectiveMessage),
                        std::back_inserter(expected));
      std::ranges::copy(messagePlaces(ours.err, directiveMessage), std::back_inserter(got));
      // gorvel reports a message once however often its place repeats (an
      // included file's words).
      for (std::vector<Placed>* places : {&expected, &got}) {
        std::ranges::sort(*places);
        places->erase(std::ranges::unique(*places).begin(), places->end());
      }
      ASSERT_EQ(got, expected) << tool.program << " " << run.args.front() << ", source " << i
                               << ":\n"
                               << run.source << "\n"
                               << ours.err;
    }
  }
}

// A word of the listing: the number of the source line it is listed
// under, or 0 for a line of an included file, and its value.
struct Listed {
  long line;
  long value;
  friend auto operator<=>(const Listed&, const Listed&) = default;
  friend void PrintTo(const Listed& l, std::ostream* out) { *out << l.line << ":" << l.value; }
};

// The words of a listing in its order. An included file's lines, which
// carry no number, must come right after the line of their #include.
std::vector<Listed> listedWords(const std::string& listing) {
  static const std::regex numbered(R"(^(\d{4,})  [0-9a-f]{4} ([0-9a-f]{3}) .*$)");
  static const std::regex unnumbered(R"(^(\d{4,}) {14}(.*)$)");
  static const std::regex included(R"(^    \\ [0-9a-f]{4} ([0-9a-f]{3}) .*$)");
  std::vector<Listed> words;
  bool afterInclude = false;
  std::istringstream lines(listing);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, included)) {
      EXPECT_TRUE(afterInclude) << "an included word away from its #include: " << l;
      words.push_back({0, std::stol(m[1], nullptr, 16)});
      continue;
    }
    afterInclude = std::regex_match(l, m, unnumbered) && m[2].str().starts_with("#include");
    if (std::regex_match(l, m, numbered))
      words.push_back({std::stol(m[1]), std::stol(m[2], nullptr, 16)});
  }
  // The filler's words (nop) are no word of the source's own.
  std::erase_if(words, [](const Listed& w) { return w.value == 0; });
  return words;
}

// The listing shows each word in gcc's order, under the line that gcc's
// markers give it (an included file's words right after the #include),
// with the value gcc's text gives it: `__LINE__` is gcc's line.
TEST(LinePlaces, TheListingShowsEachWordUnderTheLineGccGivesIt) {
  ScratchDirectory dir("vornale-line-listing-");
  dir.write("inc.h", " .con 900\n#line 6 /* x\n */\n .con 901\n");
  dir.write("nonl.h", " .con 902");
  dir.write("sys.h", "#pragma GCC system_header\n .con 903\n\n .con 904\n");
  const Tool tool{"gorvel",
                  "m.s",
                  "inc.h",
                  "assembler-with-cpp",
                  std::regex(R"(\.con (\d+))"),
                  std::regex(),
                  std::regex(),
                  false,
                  true};
  ShapeWriter writer(seed, Words::Listed);
  for (int i = 0; i < static_cast<int>(sources); ++i) {
    const GeneratedRun run = generated(dir, writer, tool, i);
    ASSERT_EQ(run.gcc.status, 0) << run.gcc.err;
    std::vector<std::string> args = {"-l", "--no-list-header", "-o", "m.o"};
    args.insert(args.end(), run.args.begin(), run.args.end());
    const Outcome ours = dir.run("gorvel", args);
    ASSERT_EQ(ours.status, 0) << ours.err << "\n" << run.source;
    std::vector<Listed> expected;
    for (const Placed& p : gccPlaces(run.gcc.out, tool.word))
      expected.push_back({p.file == "inc.h" || p.file == "nonl.h" || p.file == "sys.h" ? 0 : p.line,
                          std::stol(p.word)});
    SCOPED_TRACE("source " + std::to_string(i) + ":\n" + run.source + "\n" + dir.read("m.lst"));
    ASSERT_EQ(listedWords(dir.read("m.lst")), expected)
        << "source " << i << (run.args.size() > 1 ? " -DX" : "") << ":\n"
        << run.source << "\n"
        << dir.read("m.lst");
  }
}

} // namespace
} // namespace line_places_test
} // namespace vornale::e2e
