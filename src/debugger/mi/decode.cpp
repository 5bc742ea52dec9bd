/*
 * Turns context options into functions that change an options record, and wraps a command's own
 * argument parser between two runs of such options. An entry only yields its update;
 * contextOptions gathers the updates of a run and applies them to a starting record.
 * withContextOptions hands the record of the first run to the command's parser, starts the second
 * run from that same record and builds the token from the final one. A language in the first run
 * also replaces the parser state under which the rest of the line is read.
 */
#include "debugger/mi/decode.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

namespace {

// The word is consumed before the value is read, so a bad value is a failure after consumption and
// no other option is tried in its place. The word's own text is dropped; the value is held in the
// returned update until the run is complete.
template <typename F> OptionEntry afterWord(std::string_view word, const auto& value, F update) {
  return lift(
      [update = std::move(update)](const std::string&, auto v) -> OptionUpdate {
        return [update, v](MIOptions options) {
          update(options, v);
          return options;
        };
      },
      symbol(word), value);
}

template <typename F> OptionEntry flagWord(std::string_view word, F update) {
  return withValue(symbol(word), OptionUpdate([update](MIOptions options) {
                     update(options);
                     return options;
                   }));
}

OptionUpdate printValues(PrintValues values) {
  return [values](MIOptions options) {
    options.optPrintValues = values;
    return options;
  };
}

// 0, 1 or 2 in decimal digits; any other number fails after it, and the
// input is given back.
const OptionEntry& printValuesNumber() {
  static const OptionEntry parser = attempt(andThen(decimal(), [](const common::Integer& n) {
    // The index is the digit the user writes: 0 gives NoValues, 1 AllValues and 2 SimpleValues, so
    // the order of this array must stay.
    static const std::array<PrintValues, 3> byNumber = {
        PrintValues::NoValues, PrintValues::AllValues, PrintValues::SimpleValues};
    // The range is tested on the unbounded integer before get_ui narrows it; otherwise a very long
    // number could be cut down to a valid index.
    if (n >= 0 && n <= 2)
      return OptionEntry(pure(printValues(byNumber[n.get_ui()])));
    return OptionEntry(unexpected<OptionUpdate>(Label{"out of range"}));
  }));
  return parser;
}

} // namespace

// Like the other option functions, this builds its parser on the first call and returns a
// reference that stays valid afterwards.
const OptionEntry& frameOption() {
  static const OptionEntry entry = afterWord(
      "--frame", decimalNumber("number"), [](MIOptions& o, std::int64_t n) { o.optFrameId = n; });
  return entry;
}

const OptionEntry& threadOption() {
  static const OptionEntry entry =
      afterWord("--thread", threadNumber(), [](MIOptions& o, std::int64_t n) {
        o.optThreadContext.push_back(ThreadIdContext{ThreadId::of(n)});
      });
  return entry;
}

const OptionEntry& threadGroupOption() {
  // Without the "i" it stays expected beside the integer.
  static const OptionEntry entry =
      afterWord("--thread-group", seq(maybe(single(U'i')), decimalNumber("thread group number")),
                [](MIOptions& o, const std::tuple<std::optional<char32_t>, std::int64_t>& value) {
                  const auto& [inferior, n] = value;
                  // "i3" thus becomes inferior 3, while a plain "3" becomes thread group 3.
                  if (inferior)
                    o.optThreadContext.push_back(InferiorContext{InferiorId::of(n)});
                  else
                    o.optThreadContext.push_back(ThreadGroupContext{ThreadGroupId::of(n)});
                });
  return entry;
}

const OptionEntry& languageOption() {
  static const OptionEntry entry = afterWord(
      "--language", parseLanguage(), [](MIOptions& o, common::Language l) { o.optLanguage = l; });
  return entry;
}

const OptionEntry& availableOption() {
  static const OptionEntry entry =
      flagWord("--available", [](MIOptions& o) { o.optAvailable = true; });
  return entry;
}

const OptionEntry& allOption() {
  static const OptionEntry entry = flagWord("--all", [](MIOptions& o) { o.optAll = true; });
  return entry;
}

const OptionEntry& noFrameFiltersOption() {
  static const OptionEntry entry =
      flagWord("--no-frame-filters", [](MIOptions& o) { o.optFrameFilters = false; });
  return entry;
}

const OptionEntry& skipUnavailableOption() {
  static const OptionEntry entry =
      flagWord("--skip-unavailable", [](MIOptions& o) { o.optSkipUnavailable = true; });
  return entry;
}

const OptionEntry& recurseOption() {
  static const OptionEntry entry =
      afterWord("--recurse", decint(), [](MIOptions& o, std::int64_t n) { o.optRecurse = n; });
  return entry;
}

const OptionEntry& printValuesOption() {
  // The number form gives its input back on failure, so the three words can still be tried after
  // it.
  static const OptionEntry entry =
      label("print-values",
            choice(printValuesNumber(),
                   withValue(symbol("--no-values"), printValues(PrintValues::NoValues)),
                   withValue(symbol("--all-values"), printValues(PrintValues::AllValues)),
                   withValue(symbol("--simple-values"), printValues(PrintValues::SimpleValues))));
  return entry;
}

ArgParser<MIOptions> contextOptions(std::vector<OptionEntry> extras, MIOptions start) {
  // Thread-group before thread: "--thread" is a beginning of "--thread-group".
  std::vector<OptionEntry> entries = {frameOption(), threadGroupOption(), threadOption()};
  entries.insert(entries.end(), extras.begin(), extras.end());
  // The run ends at the first place where no entry matches without consuming; an entry that fails
  // after its word fails the whole run instead.
  return map(many(choice(std::move(entries))),
             [start = std::move(start)](const std::vector<OptionUpdate>& updates) {
               MIOptions options = start;
               // Going backwards lets the first written option act last and win: "--frame 2
               // --frame 5" sets 5, then 2. Contexts are appended, so "--thread 1 --thread 2"
               // yields 2, then 1, behind those already in `start`.
               for (auto update = updates.rbegin(); update != updates.rend(); ++update)
                 options = (*update)(std::move(options));
               return options;
             });
}

ArgParser<std::pair<Token, Command>> withContextOptions(std::vector<OptionEntry> extras,
                                                        MICommandParser command) {
  return primitive([extras = std::move(extras), command = std::move(command)](
                       const State& s) -> Reply<std::pair<Token, Command>> {
    Steps steps(s);
    const auto leading = steps(contextOptions(extras, emptyOptions));
    if (!leading)
      return steps.failure();
    // The command sees only the leading options. The trailing run starts from their record, so its
    // values override them: "--frame 1 a --frame 3" shows the command frame 1 but gives the token
    // frame 3.
    const auto rest = seq(command(*leading), contextOptions(extras, *leading));
    std::optional<std::tuple<Command, MIOptions>> read;
    if (!leading->optLanguage) {
      read = steps(rest);
    } else {
      // The rest of the line runs over the same text with the language
      // replaced in a copy of the run's state; positions carry over.
      const ArgumentParserState& outer = **argumentParserState()(s).value;
      const ArgumentParserState inner{outer.targetConfig, outer.interpreterContext,
                                      *leading->optLanguage, outer.programDebugInfo};
      Input relanguaged = *s.input;
      relanguaged.environment = &inner;
      auto reply = rest(State{&relanguaged, steps.state().pos});
      // The reply still points at the local copy, which ends with this block. Restoring the
      // caller's input avoids a dangling pointer and puts the former language back in force for
      // whatever is parsed next.
      reply.state.input = s.input;
      read = steps.take(std::move(reply));
    }
    if (!read)
      return steps.failure();
    auto& [parsed, final] = *read;
    Token token;
    token.tokenThreadContext = final.optThreadContext;
    if (final.optFrameId)
      token.tokenFrame = FrameId::of(*final.optFrameId);
    return steps.success(std::pair<Token, Command>{std::move(token), std::move(parsed)});
  });
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
