// gorvel and quenlo number the lines of a source as gcc's preprocessor
// does: generated sources of preprocessor shapes (conditional groups nested
// and left out, line directives over one line or several, line directives
// by macro, empty and continued macros, macro calls over lines, includes,
// block comments over lines, the line-marker form), each word's message
// compared with the line that gcc's line markers give the word.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

// Writes sources of random shapes. `rpn`: steps of an RPN program, each
// word a jump to a label of its own that the program lacks.
class ShapeWriter {
public:
  ShapeWriter(unsigned seed, bool rpn) : random_(seed), rpn_(rpn) {}

  std::string source() {
    words_ = 0;
    std::string text = "#define E\n#define F(a) a\n#define LN 70\n";
    text += rpn_ ? "LBL \"U\"\n" : "";
    const int shapes = pick(3, 9);
    for (int i = 0; i < shapes; ++i)
      text += shape(0);
    text += rpn_ ? "END\n" : "";
    return text;
  }

private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string word() {
    ++words_;
    if (rpn_) {
      const int label = words_ % 90 + 1;
      return std::string("GTO ") + (label < 10 ? "0" : "") + std::to_string(label);
    }
    return " w" + std::to_string(words_);
  }
  std::string filler() { return rpn_ ? "STO 01" : " nop"; }

  std::string group(int depth) {
    std::string text;
    for (int i = pick(0, 3); i > 0; --i)
      text += shape(depth + 1);
    return text;
  }

  std::string shape(int depth) {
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
      return filler() + "\n# " + std::to_string(pick(1, 400)) + " \"o" + (rpn_ ? ".rpn" : ".s") +
             "\"\n";
    case 13: return "#if 0\n" + group(depth) + "#endif\n";
    case 14: return "#ifdef X\n" + group(depth) + "#else\n" + group(depth) + "#endif\n";
    case 15: return "#ifndef X\n" + group(depth) + "#elif defined(X)\n" + group(depth) + "#endif\n";
    case 16: return "#ifdef X\n#if 0\n" + group(depth) + "#endif\n" + group(depth) + "#endif\n";
    default: return std::string("#include \"inc") + (rpn_ ? ".rpn" : ".h") + "\"\n";
    }
  }

  std::mt19937 random_;
  bool rpn_;
  int words_ = 0;
};

struct Tool {
  std::string program;
  std::string sourceName;
  std::string include;
  std::string language; // gcc's -x
  std::regex word;
  std::regex message;
  bool firstOnly;
  bool takesDefinitions;
};

TEST(LinePlaces, EveryWordStandsOnTheLineGccGivesIt) {
  ScratchDirectory dir("vornale-line-places-");
  dir.write("inc.h", " w900\n#line 6 /* x\n */\n w901\n");
  dir.write("inc.rpn", "GTO 98\n#line 6 /* x\n */\nGTO 99\n");
  const Tool tools[] = {
      {"gorvel", "m.s", "inc.h", "assembler-with-cpp", std::regex(R"(\bw(\d+)\b)"),
       std::regex(R"(^(.+):(\d+): unknown instruction: w(\d+)$)"), false, true},
      {"quenlo", "m.rpn", "inc.rpn", "c", std::regex(R"(GTO (\d\d))"),
       std::regex(R"(^(.+):(\d+):\d+: unable find matching label\(s\) for: GTO (\d\d)$)"), true,
       false},
  };
  for (const Tool& tool : tools) {
    ShapeWriter writer(349, tool.program == "quenlo");
    for (int i = 0; i < 150; ++i) {
      const bool defineX = i % 2 == 1;
      // quenlo takes no -D: the source defines X itself.
      const std::string source =
          (defineX && !tool.takesDefinitions ? "#define X\n" : "") + writer.source();
      dir.write(tool.sourceName, source);
      std::vector<std::string> args;
      if (defineX && tool.takesDefinitions)
        args.push_back("-DX");
      args.push_back(tool.sourceName);
      const Outcome ours = dir.run(tool.program, args);
      std::vector<std::string> gccArgs = {"-E", "-x", tool.language};
      gccArgs.insert(gccArgs.end(), args.begin(), args.end());
      const Outcome gcc = dir.runTool("/usr/bin/gcc", gccArgs);
      ASSERT_EQ(gcc.status, 0) << gcc.err;
      std::vector<Placed> expected = gccPlaces(gcc.out, tool.word);
      std::vector<Placed> got = messagePlaces(ours.err, tool.message);
      if (tool.firstOnly)
        expected = firstOfEach(expected);
      // gorvel reports a message once however often its place repeats (an
      // included file's words).
      for (std::vector<Placed>* places : {&expected, &got}) {
        std::ranges::sort(*places);
        places->erase(std::ranges::unique(*places).begin(), places->end());
      }
      ASSERT_EQ(got, expected) << tool.program << (defineX ? " -DX" : "") << ", source " << i
                               << ":\n"
                               << source << "\n"
                               << ours.err;
    }
  }
}

} // namespace
} // namespace line_places_test
} // namespace vornale::e2e
