/*
 * Checks the option runs around a command by decoding lines with a recording command parser in
 * place of a real one. The recorder writes the options it was given, the language in force and its
 * words into an Echo, and `decode` adds the frame and contexts of the token, so a row shows both
 * what the command saw and what the token got. Tables of rows cover whole lines. The later tests
 * run single parsers through `errorOf`, which also tells whether a failure consumed input.
 */
#include "debugger/mi/decode.hpp"

#include "common/parse_util.hpp"
#include "common/show.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {
namespace {

using namespace common::parse;

// The fields that differ from `emptyOptions`, as "frame=1 values=AllValues".
std::string changedFields(const MIOptions& o) {
  // Fields are added in a fixed order, whatever the order of the options: "--skip-unavailable
  // --no-frame-filters" still reads "filters=False skip=True".
  std::vector<std::string> fields;
  const auto add = [&](const char* name, const std::string& value) {
    fields.push_back(std::string(name) + "=" + value);
  };
  using common::show;
  if (o.optFrameId)
    add("frame", show(*o.optFrameId));
  if (!o.optThreadContext.empty())
    add("threads", show(o.optThreadContext));
  if (o.optAvailable)
    add("available", "True");
  if (o.optAll)
    add("all", "True");
  // Simple values are the default, so an explicit "2" or "--simple-values" leaves no trace in the
  // text.
  if (o.optPrintValues != PrintValues::SimpleValues)
    add("values", std::string(common::enumName(o.optPrintValues)));
  if (o.optRecurse)
    add("recurse", show(*o.optRecurse));
  if (o.optLanguage)
    add("language", show(*o.optLanguage));
  // This flag starts as true, so the change worth showing is that it was cleared.
  if (!o.optFrameFilters)
    add("filters", "False");
  if (o.optSkipUnavailable)
    add("skip", "True");
  std::string out;
  for (const std::string& field : fields)
    out += (out.empty() ? "" : " ") + field;
  return out;
}

// The command parser of the tests: the words after the options (words that
// do not begin with "--", and "--all"), recorded in an `Echo` with the
// options it was given and the run's language, as "frame=1|C|a b".
Parser<std::string> argumentWord() {
  // Refusing a word that begins with "--" ends the argument list there and leaves the text to the
  // trailing option run. A single dash is no obstacle, so "-1" is a word. "--all" is let through
  // to show that it is an ordinary argument where no option entry takes it.
  return lexeme(symbol("--all") | (notFollowedBy(chunk("--")) >> word()));
}

// The options are captured by value because the parser runs after this call has returned. The
// language comes from the parser state at the time of reading, which is how the rows can tell that
// a leading "--language" reached the arguments.
const MICommandParser recorder = [](const MIOptions& options) -> ArgParser<Command> {
  return lift(
      [options](const ArgumentParserState* state,
                const std::vector<std::string>& words) -> Command {
        std::string text = changedFields(options) + "|" + common::show(state->sourceLanguage) + "|";
        for (std::size_t i = 0; i < words.size(); ++i)
          text += (i > 0 ? " " : "") + words[i];
        return Echo{text};
      },
      argumentParserState(), many(argumentWord()));
};

// The keys are the short names that the rows use for their extra options. The fixed frame and
// thread options are not listed, since contextOptions puts them in front by itself.
const std::map<std::string, std::vector<OptionEntry>>& extraLists() {
  static const std::map<std::string, std::vector<OptionEntry>> lists = {
      {"none", {}},
      {"all", {allOption()}},
      {"language", {languageOption()}},
      {"stack", {printValuesOption(), noFrameFiltersOption(), skipUnavailableOption()}},
      {"var", {printValuesOption()}},
      {"groups", {availableOption(), recurseOption()}},
  };
  return lists;
}

// The decoder's language: none of the three that "--language" names.
constexpr common::Language decoderLanguage = common::Language::RPN;

// One comparison covers both outcomes. A success has at least "Nothing" and "[]" in the last two
// fields, while a failure leaves them empty, so the two cannot be mistaken for each other.
struct Decoded {
  std::string seen; // what the command parser saw, or the error text
  std::string frame;
  std::string contexts;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

// GoogleTest finds this overload through the namespace of `Decoded` and uses it to print both
// sides of a failed comparison.
void PrintTo(const Decoded& d, std::ostream* os) {
  *os << '{' << d.seen << ", " << d.frame << ", " << d.contexts << '}';
}

// The eof() turns text that neither the options nor the recorder took into an error; without it,
// "--language c" with no language entry would pass as an empty command. `state` and `input` are
// locals, which is enough because the result holds only strings.
Decoded decode(const std::vector<OptionEntry>& extras, std::string_view line) {
  static const DebuggerConfig config{};
  const ArgumentParserState state{config, nullptr, decoderLanguage, nullptr};
  const Input input{line, Encoding::Utf8, "", 8, {}, &state};
  auto r = (withContextOptions(extras, recorder) << eof())(State{&input, {}});
  if (!r.ok())
    return {common::parserErrorTextSingleLine(toParseError(r.error, input)), "", ""};
  const auto& [token, command] = *r.value;
  return {std::get<Echo>(command.command).text,
          token.tokenFrame ? common::show(token.tokenFrame->value()) : "Nothing",
          common::show(token.tokenThreadContext)};
}

struct FrameRow {
  std::string line;
  std::string extras;
  Decoded expected;
};

// The defaults describe a token with neither frame nor contexts, so a row names these just where
// it expects them.
Decoded saw(std::string seen, std::string frame = "Nothing", std::string contexts = "[]") {
  return {std::move(seen), std::move(frame), std::move(contexts)};
}
Decoded fails(std::string error) { return {std::move(error), "", ""}; }

// `changedFields` compares with these defaults as written out in its own code, so a default
// changed elsewhere would shift the meaning of the rows below; this test shows such a change
// directly.
TEST(ContextOptions, EmptyOptionsHoldSimpleValuesAndFrameFiltersOn) {
  EXPECT_EQ(emptyOptions.optFrameId, std::nullopt);
  EXPECT_TRUE(emptyOptions.optThreadContext.empty());
  EXPECT_FALSE(emptyOptions.optAvailable);
  EXPECT_FALSE(emptyOptions.optAll);
  EXPECT_EQ(emptyOptions.optPrintValues, PrintValues::SimpleValues);
  EXPECT_EQ(emptyOptions.optRecurse, std::nullopt);
  EXPECT_EQ(emptyOptions.optLanguage, std::nullopt);
  EXPECT_TRUE(emptyOptions.optFrameFilters);
  EXPECT_FALSE(emptyOptions.optSkipUnavailable);
}

TEST(CommandFrame, DecodesAsTheTableSays) {
  // The same list is expected twice in its row, once in the options the command saw and once in
  // the token.
  const std::string thread21 = "[thread id 2,thread id 1]";
  // A row gives the line, the key of its extra options and the expected outcome. In "--thread 1 a
  // --thread 3 --thread 4" the leading run yields [1]; the trailing run starts from it and appends
  // 4, then 3, because updates are applied backwards, so the token holds 1, 4, 3 while the command
  // saw just 1.
  const std::vector<FrameRow> rows = {
      // No options: exactly the empty record, and a token without either.
      {"", "none", saw("|RPN|")},
      {"a b", "stack", saw("|RPN|a b")},
      // Thread contexts: the last written first, before those of the start.
      {"--thread 1 --thread 2", "none", saw("threads=" + thread21 + "|RPN|", "Nothing", thread21)},
      {"--thread 1 a --thread 3 --thread 4", "none",
       saw("threads=[thread id 1]|RPN|a", "Nothing", "[thread id 1,thread id 4,thread id 3]")},
      {"--thread 1 --thread-group i2", "none",
       saw("threads=[inferior i2,thread id 1]|RPN|", "Nothing", "[inferior i2,thread id 1]")},
      {"--thread-group i3", "none", saw("threads=[inferior i3]|RPN|", "Nothing", "[inferior i3]")},
      {"--thread-group 3", "none",
       saw("threads=[thread group id 3]|RPN|", "Nothing", "[thread group id 3]")},
      {"--thread-group I3", "none", fails("unexpected 'I', expecting 'i' or decimal integer")},
      {"--thread-group i 3", "none", fails("unexpected space, expecting decimal integer")},
      // Thread and group numbers are decimal, as GDB reads them.
      {"--thread 010", "none", saw("threads=[thread id 10]|RPN|", "Nothing", "[thread id 10]")},
      {"--thread 0x10", "none", fails("invalid number \"0x10\"\n")},
      {"--thread-group i010", "none",
       saw("threads=[inferior i10]|RPN|", "Nothing", "[inferior i10]")},
      // The frame: the first written counts; the token takes the last run's.
      {"--frame 2 --frame 5", "none", saw("frame=2|RPN|", "2")},
      {"--frame 1 a --frame 3", "none", saw("frame=1|RPN|a", "3")},
      {"--frame 1 --thread 2 a", "none",
       saw("frame=1 threads=[thread id 2]|RPN|a", "1", "[thread id 2]")},
      // A value that fails after its word fails the line; nothing is re-read.
      {"--frame", "none", fails("unexpected end of input, expecting decimal integer")},
      {"--frame x", "none", fails("unexpected 'x', expecting decimal integer")},
      {"--frame 010", "none", saw("frame=10|RPN|", "10")},
      // The language, in force for the rest of the line.
      {"--language c++ a", "language", saw("language=CPP|CPP|a")},
      {"--language C++", "language", saw("language=CPP|CPP|")},
      {"--language ASM", "language", saw("language=Assembly|Assembly|")},
      {"--language c --language asm", "language", saw("language=C|C|")},
      {"a --language c", "language", saw("|RPN|a")},
      {"--language", "language",
       fails("unexpected end of input, expecting \"asm\", \"c++\" or 'c'")},
      {"--language c", "none",
       fails("unexpected '-', expecting \"--all\", \"--frame\", \"--thread\", \"--thread-group\" "
             "or end of input")},
      // Extra options only where the command admits them.
      {"--all a", "all", saw("all=True|RPN|a")},
      {"--all a", "none", saw("|RPN|--all a")},
      {"--available --recurse 1", "groups", saw("available=True recurse=1|RPN|")},
      {"--skip-unavailable --no-frame-filters", "stack", saw("filters=False skip=True|RPN|")},
      {"--no-frame-filters", "var",
       fails("unexpected '-', expecting \"--all\", \"--frame\", \"--thread\", \"--thread-group\", "
             "end of input or print-values")},
      {"--no-valuesx", "stack", saw("values=NoValues|RPN|x")},
      {"--no-frame-filters --all-values", "stack", saw("values=AllValues filters=False|RPN|")},
  };
  for (const FrameRow& row : rows) {
    SCOPED_TRACE("\"" + row.line + "\" with " + row.extras);
    // `at` throws on an unknown key, so a misspelt list name fails the test instead of running
    // with no extras.
    EXPECT_EQ(decode(extraLists().at(row.extras), row.line), row.expected);
  }
}

TEST(CommandFrame, ReadsPrintValuesInBothForms) {
  // Too large for 64 bits, so the row fails if the number is narrowed before its range is checked.
  const std::string thirtyDigits = "123456789012345678901234567890";
  // In "1 5 10" the 1 is taken as print values, the 5 is out of range and given back, and the run
  // ends there, leaving "5 10" to the arguments. In "0x1" the decimal reader takes the 0 and
  // stops, so "x1" is left as a word.
  const std::vector<FrameRow> rows = {
      {"0", "stack", saw("values=NoValues|RPN|")},
      {"1", "stack", saw("values=AllValues|RPN|")},
      {"2", "stack", saw("|RPN|")},
      {"00", "stack", saw("values=NoValues|RPN|")},
      {"01", "var", saw("values=AllValues|RPN|")},
      {"002", "stack", saw("|RPN|")},
      {"--no-values", "stack", saw("values=NoValues|RPN|")},
      {"--all-values", "var", saw("values=AllValues|RPN|")},
      {"--simple-values", "stack", saw("|RPN|")},
      // Out of range: left in the input for the arguments.
      {"3", "stack", saw("|RPN|3")},
      {thirtyDigits, "stack", saw("|RPN|" + thirtyDigits)},
      {"0x1", "stack", saw("values=NoValues|RPN|x1")},
      {"-1", "stack", saw("|RPN|-1")},
      {"+1", "stack", saw("|RPN|+1")},
      {"1x", "stack", saw("values=AllValues|RPN|x")},
      // Two given: the first written counts.
      {"1 0", "stack", saw("values=AllValues|RPN|")},
      {"1 0 10", "stack", saw("values=AllValues|RPN|10")},
      {"1 5 10", "stack", saw("values=AllValues|RPN|5 10")},
      {"1", "none", saw("|RPN|1")},
  };
  for (const FrameRow& row : rows) {
    SCOPED_TRACE("\"" + row.line + "\" with " + row.extras);
    EXPECT_EQ(decode(extraLists().at(row.extras), row.line), row.expected);
  }
}

// Runs a parser alone, without demanding the end of the text, so a success reports what was left.
// The suffix of a failure matters as much as its text: after "(empty)" a choice may go on to its
// next alternative, after "(consumed)" it may not.
template <typename P> std::string errorOf(const P& p, std::string_view text) {
  static const DebuggerConfig config{};
  const ArgumentParserState state{config, nullptr, decoderLanguage, nullptr};
  const Input input{text, Encoding::Utf8, "", 8, {}, &state};
  auto r = asParser(p)(State{&input, {}});
  if (r.ok())
    return "parsed, rest \"" + std::string(r.state.rest()) + "\"";
  return common::parserErrorTextSingleLinePos(toParseError(r.error, input)) +
         (r.consumed ? " (consumed)" : " (empty)");
}

TEST(OptionEntries, ListTheirWordsWhereTheRunEnded) {
  // The ";" stands for whatever follows a run. When it is missing, its error is merged with the
  // words the run could still have read at that place.
  const auto run = [](std::vector<OptionEntry> extras) {
    return contextOptions(std::move(extras), emptyOptions) >> single(U';');
  };
  // The position is that of the "x": "--thread 1 " fills columns 1 to 11.
  EXPECT_EQ(errorOf(run({allOption()}), "--thread 1 x"),
            "1:12: unexpected 'x', expecting \"--all\", \"--frame\", \"--thread\", "
            "\"--thread-group\" or ';' (consumed)");
  // The label replaces the number and the three words of that entry by one name in the list.
  EXPECT_EQ(errorOf(run({printValuesOption()}), "x"),
            "1:1: unexpected 'x', expecting \"--frame\", \"--thread\", \"--thread-group\", ';' or "
            "print-values (empty)");
  // After the digit 1 another digit could still have followed, hence "the rest of print-values"
  // beside the ";".
  EXPECT_EQ(errorOf(printValuesOption() >> single(U';'), "1x"),
            "1:2: unexpected 'x', expecting ';' or the rest of print-values (consumed)");
}

TEST(OptionEntries, AFailureAfterTheWordTriesNoOtherOption) {
  // "--all" is admitted here on purpose: if the parser gave up on "--frame" and went on, it would
  // have an option to find. Likewise "--thread" is a beginning of "--thread-group" and must not
  // get a second try at it.
  const auto run = contextOptions({allOption()}, emptyOptions);
  EXPECT_EQ(errorOf(run, "--frame --all"),
            "1:9: unexpected '-', expecting decimal integer (consumed)");
  EXPECT_EQ(errorOf(run, "--thread-group x"),
            "1:16: unexpected 'x', expecting 'i' or decimal integer (consumed)");
}

// An out-of-range number reports its error behind the number and its white space, at column 3 for
// "3 x", yet counts as not consumed. That combination lets the arguments read the number again.
TEST(OptionEntries, PrintValuesOutOfRangeFailsAfterTheNumberWithoutConsuming) {
  EXPECT_EQ(errorOf(printValuesOption(), "3 x"),
            "1:3: unexpected out of range, expecting print-values (empty)");
  // An unexpected piece runs up to the first differing character: "--no-f" against "--no-values",
  // "--n" against the two other words, and "-" where a digit was wanted.
  EXPECT_EQ(errorOf(printValuesOption(), "--no-frame-filters"),
            "1:1: unexpected \"--n\", \"--no-f\" or '-', expecting print-values (empty)");
  // A word needs no boundary after it, so the "x" is left for the next parser.
  EXPECT_EQ(errorOf(printValuesOption(), "--all-valuesx"), "parsed, rest \"x\"");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi
