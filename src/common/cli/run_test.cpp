#include "common/cli/run.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::common::cli {
namespace {

struct Record {
  std::optional<std::string> output;
  bool list = false;
  bool debug = false;
  bool secret = false;
  std::vector<std::string> include;
  std::string pair = "neither";
  std::optional<std::int64_t> port;
  std::vector<std::string> files;
};

using RecordUpdate = Update<Record>;

template <typename T, typename F> Entry<Record> optionalEntry(Parser<T> p, F set) {
  return optional(std::move(p)).map([set](std::optional<T> v) -> RecordUpdate {
    return [set, v](Record r) {
      if (v)
        set(r, *v);
      return r;
    };
  });
}

Entry<Record> identityEntry(Parser<std::monostate> p) {
  return p.map([](std::monostate) -> RecordUpdate { return [](Record r) { return r; }; });
}

Entry<Record> pairMember(std::string name, std::string help) {
  return flag(name, {.longName = name, .help = help}).map([](std::string chosen) -> RecordUpdate {
    return [chosen](Record r) {
      r.pair = chosen;
      return r;
    };
  });
}

// A small grammar with every kind of element: an information request, a
// once-only option with two names, switches (one repeatable, one internal),
// a repeatable option, a pair of alternatives, an integer option and one
// positional FILE, followed by the help request.
Parser<Record> grammar() {
  std::vector<Entry<Record>> entries{
      identityEntry(infoOption("Tool version 1.0",
                               {.longName = "version", .help = "Display version number"})),
      optionalEntry(strOption({.longName = "output-file",
                               .shortName = 'o',
                               .metavar = "OUTPUT-FILE",
                               .help = "Name of output file"}),
                    [](Record& r, const std::string& v) { r.output = v; }),
      optionalEntry(
          switchFlag({.shortName = 'l',
                      .help = "Generate a list file, named by appending '.lst' to input file"}),
          [](Record& r, bool v) { r.list = v; }),
      many(flag(true,
                {.longName = "debug", .shortName = 'g', .help = "Produce debugging information"}))
          .map([](std::vector<bool> given) -> RecordUpdate {
            return [given](Record r) {
              r.debug = r.debug || !given.empty();
              return r;
            };
          }),
      optionalEntry(
          switchFlag(
              {.longName = "secret", .help = "Not listed", .visibility = Visibility::Internal}),
          [](Record& r, bool v) { r.secret = v; }),
      many(strOption({.shortName = 'I', .metavar = "DIRECTORY", .help = "Include directory"}))
          .map([](std::vector<std::string> dirs) -> RecordUpdate {
            return [dirs](Record r) {
              r.include.insert(r.include.begin(), dirs.begin(), dirs.end());
              return r;
            };
          }),
      alt(pairMember("aa", "First of a pair"), pairMember("bb", "Second of a pair")) |
          pure(RecordUpdate([](Record r) { return r; })),
      optionalEntry(
          option(integer(),
                 {.longName = "port", .shortName = 'p', .metavar = "PORT", .help = "Port number"}),
          [](Record& r, std::int64_t v) { r.port = v; }),
      strArgument({.metavar = "FILE"}).map([](std::string file) -> RecordUpdate {
        return [file](Record r) {
          r.files.push_back(file);
          return r;
        };
      }),
  };
  return withHelp(sequence(entries).map([](std::vector<RecordUpdate> updates) {
    Record r;
    for (auto it = updates.rbegin(); it != updates.rend(); ++it)
      r = (*it)(std::move(r));
    return r;
  }));
}

const ParserInfo info{"Tool version 1.0", "use 'prog --help' for detailed help", 1};

Record parsed(const std::vector<std::string>& args) {
  ParseResult<Record> result = parse(grammar(), args);
  if (auto* error = std::get_if<UsageError>(&result))
    ADD_FAILURE() << "usage error: " << error->message;
  EXPECT_TRUE(std::holds_alternative<Record>(result));
  return std::holds_alternative<Record>(result) ? std::get<Record>(result) : Record{};
}

std::string errorOf(const std::vector<std::string>& args) {
  ParseResult<Record> result = parse(grammar(), args);
  if (auto* error = std::get_if<UsageError>(&result))
    return error->message;
  ADD_FAILURE() << "expected a usage error";
  return {};
}

TEST(CommandLine, AcceptsOptionsAndPositionalsInAnyOrder) {
  Record r = parsed({"a.s", "-o", "x.o"});
  EXPECT_EQ(r.output, "x.o");
  EXPECT_EQ(r.files, std::vector<std::string>{"a.s"});
}

TEST(CommandLine, TakesArgumentsAttachedOrAfterEquals) {
  EXPECT_EQ(parsed({"--output-file=x.o", "a"}).output, "x.o");
  EXPECT_EQ(parsed({"-ox.o", "a"}).output, "x.o");
  EXPECT_EQ(parsed({"--output-file=", "a"}).output, "");
  EXPECT_EQ(parsed({"-o", "-x", "a"}).output, "-x");
}

TEST(CommandLine, GroupsShortSwitchesBehindOneDash) {
  Record r = parsed({"-lg", "a"});
  EXPECT_TRUE(r.list);
  EXPECT_TRUE(r.debug);
  EXPECT_EQ(parsed({"-lox.o", "a"}).output, "x.o");
  EXPECT_EQ(parsed({"-lo", "x.o", "a"}).output, "x.o");
}

TEST(CommandLine, DoubleDashMakesTheRestPositional) {
  EXPECT_EQ(parsed({"--", "-x.s"}).files, std::vector<std::string>{"-x.s"});
  EXPECT_EQ(parsed({"-"}).files, std::vector<std::string>{"-"});
}

TEST(CommandLine, RepeatableEntriesCollectInCommandLineOrder) {
  Record r = parsed({"-I", "one", "a", "-Itwo", "-g", "--debug"});
  EXPECT_EQ(r.include, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(r.debug);
}

TEST(CommandLine, ManyRepeatedOptionsKeepTheirOrder) {
  std::vector<std::string> args;
  std::vector<std::string> dirs;
  for (int k = 0; k < 40000; ++k) {
    dirs.push_back("d" + std::to_string(k));
    args.insert(args.end(), {"-I", dirs.back()});
  }
  args.push_back("a");
  EXPECT_EQ(parsed(args).include, dirs);
}

TEST(CommandLine, LongGroupOfShortSwitches) {
  const Record r = parsed({"-l" + std::string(120000, 'g') + "ox.o", "a"});
  EXPECT_TRUE(r.list);
  EXPECT_TRUE(r.debug);
  EXPECT_EQ(r.output, "x.o");
  EXPECT_EQ(errorOf({"-" + std::string(120000, 'g') + "lq", "a"}), "Invalid option `-q'");
}

TEST(CommandLine, InternalEntriesAreAccepted) { EXPECT_TRUE(parsed({"--secret", "a"}).secret); }

TEST(CommandLine, EitherMemberOfAPairAlone) {
  EXPECT_EQ(parsed({"a"}).pair, "neither");
  EXPECT_EQ(parsed({"--bb", "a"}).pair, "bb");
  EXPECT_EQ(parsed({"--aa", "a"}).pair, "aa");
}

TEST(CommandLine, RejectsWithTheTextsOfTheParser) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"--frobnicate", "a"}, "Invalid option `--frobnicate'"},
      {{"-o", "x.o", "-o", "y.o", "a"}, "Invalid option `-o'"},
      {{"-o", "x.o", "--output-file=y.o", "a"}, "Invalid option `--output-file=y.o'"},
      {{"--aa", "--bb", "a"}, "Invalid option `--bb'"},
      {{"-l", "-l", "a"}, "Invalid option `-l'"},
      {{"-lx", "a"}, "Invalid option `-x'"},
      {{"-lgx", "a"}, "Invalid option `-x'"},
      // A dash inside a group is no end-of-options marker and no long name.
      {{"-l-", "-x.s"}, "Invalid option `-l-'"},
      {{"-l--", "a"}, "Invalid option `-l--'"},
      {{"-lg-debug", "a"}, "Invalid option `-lg-debug'"},
      {{"--aa=1", "a"}, "Invalid option `--aa=1'"},
      {{"--out", "x", "a"}, "Invalid option `--out'"},
      {{"a", "b"}, "Invalid argument `b'"},
      {{"a", "--", "-b"}, "Invalid argument `-b'"},
      {{"a", "-"}, "Invalid argument `-'"},
      {{"a", "-o"}, "The option `-o` expects an argument."},
      {{"a", "--output-file"}, "The option `--output-file` expects an argument."},
      {{"--port", "abc", "a"}, "option --port: cannot parse value `abc'"},
      {{"-p12x", "a"}, "option -p: cannot parse value `12x'"},
      {{}, "Missing: FILE"},
      {{"-l"}, "Missing: FILE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf(c.args), c.message) << c.args.size();
}

TEST(CommandLine, RequestsEndTheParseWhereTheyStand) {
  EXPECT_TRUE(
      std::holds_alternative<InfoRequested>(parse(grammar(), {"--version", "--frobnicate"})));
  EXPECT_EQ(std::get<InfoRequested>(parse(grammar(), {"a", "--version", "b"})).text,
            "Tool version 1.0");
  EXPECT_EQ(errorOf({"--frobnicate", "--version"}), "Invalid option `--frobnicate'");
  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse(grammar(), {"-h"})));
  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse(grammar(), {"a", "--help"})));
  EXPECT_EQ(errorOf({"a", "b", "--help"}), "Invalid argument `b'");
}

TEST(CommandLine, ReadsDecimalIntegers) {
  EXPECT_EQ(parsed({"--port", "9000", "a"}).port, 9000);
  EXPECT_EQ(parsed({"--port", "-5", "a"}).port, -5);
  EXPECT_EQ(errorOf({"--port", "", "a"}), "option --port: cannot parse value `'");
  EXPECT_EQ(errorOf({"--port", "99999999999999999999", "a"}),
            "option --port: cannot parse value `99999999999999999999'");
}

TEST(CommandLine, HelpListsEntriesFilledToEightyColumns) {
  EXPECT_EQ(helpText(grammar(), info, "prog"),
            "Tool version 1.0\n"
            "\n"
            "Usage: prog [--version] [-o|--output-file OUTPUT-FILE] [-l] [-g|--debug]\n"
            "            [-I DIRECTORY] [--aa | --bb] [-p|--port PORT] FILE\n"
            "  use 'prog --help' for detailed help\n"
            "\n"
            "Available options:\n"
            "  --version                Display version number\n"
            "  -o,--output-file OUTPUT-FILE\n"
            "                           Name of output file\n"
            "  -l                       Generate a list file, named by appending '.lst' to\n"
            "                           input file\n"
            "  -g,--debug               Produce debugging information\n"
            "  -I DIRECTORY             Include directory\n"
            "  --aa                     First of a pair\n"
            "  --bb                     Second of a pair\n"
            "  -p,--port PORT           Port number\n"
            "  -h,--help                Show this help text\n");
}

TEST(CommandLine, UsageErrorShowsMessageThenUsage) {
  EXPECT_EQ(usageErrorText(grammar(), info, "prog", "Missing: FILE"),
            "Missing: FILE\n"
            "\n"
            "Usage: prog [--version] [-o|--output-file OUTPUT-FILE] [-l] [-g|--debug]\n"
            "            [-I DIRECTORY] [--aa | --bb] [-p|--port PORT] FILE\n"
            "  use 'prog --help' for detailed help\n");
}

TEST(CommandLine, MultiLineMessageKeepsOneEmptyLineBeforeUsage) {
  EXPECT_EQ(usageErrorText(grammar(), info, "p", "option -O: unexpected '3'\nexpecting '0'\n"),
            "option -O: unexpected '3'\n"
            "expecting '0'\n"
            "\n"
            "Usage: p [--version] [-o|--output-file OUTPUT-FILE] [-l] [-g|--debug]\n"
            "         [-I DIRECTORY] [--aa | --bb] [-p|--port PORT] FILE\n"
            "  use 'prog --help' for detailed help\n");
}

TEST(CommandLine, UsageMarksRequiredRepeatedAndAlternativeElements) {
  auto files = [](Parser<std::vector<std::string>> p) {
    return withHelp(p.map([](std::vector<std::string>) { return 0; }));
  };
  const ParserInfo plain{};
  EXPECT_EQ(usageErrorText(files(some(strArgument({.metavar = "FILE..."}))), plain, "t", "x"),
            "x\n\nUsage: t FILE...\n");
  EXPECT_EQ(usageErrorText(files(many(strArgument({.metavar = "FILE..."}))), plain, "t", "x"),
            "x\n\nUsage: t [FILE...]\n");
  auto required = alt(flag(1, {.longName = "one"}), flag(2, {.longName = "two", .shortName = 't'}));
  EXPECT_EQ(usageErrorText(withHelp(required), plain, "t", "x"),
            "x\n\nUsage: t (--one | (-t|--two))\n");
  EXPECT_EQ(std::get<UsageError>(parse(withHelp(required), {})).message,
            "Missing: (--one | (-t|--two))");
  EXPECT_EQ(
      std::get<UsageError>(parse(files(some(strArgument({.metavar = "FILE..."}))), {})).message,
      "Missing: FILE...");
}

TEST(CommandLine, SomeTakesEveryPositionalInOrder) {
  auto p = withHelp(some(strArgument({.metavar = "FILE..."})));
  EXPECT_EQ(std::get<std::vector<std::string>>(parse(p, {"a", "b", "--", "-c"})),
            (std::vector<std::string>{"a", "b", "-c"}));
}

} // namespace
} // namespace vornale::common::cli
