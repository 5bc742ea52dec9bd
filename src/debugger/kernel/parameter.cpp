/*
 * Turns one setting into either of its two texts and gathers settings into a map.
 * `prettyParameterValue` and `parameterValue` each pass the variant to `std::visit` with one
 * lambda per alternative, so an alternative added to the header needs a lambda in both before this
 * compiles. The small helpers ahead of them give both functions the same words, such as "on" or
 * "big", so the two texts agree on a value's name. Settings that may be chosen automatically go
 * through `chosenSentence` and `chosenValue`, which differ in whether the value in force is shown.
 * No state is kept between calls: each text is built from the argument alone.
 */
#include "debugger/kernel/parameter.hpp"

#include "common/arch.hpp"
#include "common/endian.hpp"
#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"

namespace vornale {
// The header has this same line with `extern`; the empty first argument here makes this the one
// place that compiles the members.
VORNALE_SHARED_VARIANT(, debugger::kernel::Parameter);
} // namespace vornale

namespace vornale::debugger::kernel {

namespace {

using common::overloaded;

std::string onOff(bool on) { return on ? "on" : "off"; }

std::string decimal(std::int64_t n) { return std::to_string(n); }

// The surrounding quotes come from `showStringLiteral`, which appends to `out`; none are added
// here. Escapes are decimal code points, not bytes: the two UTF-8 bytes C3 A9 come out as \233.
std::string quoted(const std::string& text) {
  std::string out;
  common::showStringLiteral(out, text);
  return out;
}

// The unknown order is answered before `endianName` is asked. The word stands alone, without
// "endian", because `parameterValue` returns it bare and the sentence adds the noun itself.
std::string endianWord(translator::clang::Endian endian) {
  if (endian == translator::clang::Endian::UnknownEndian)
    return "unknown";
  return std::string(common::endianName(endian));
}

// `languageText` may have no text for a language; "RPN" is then the answer, so both texts of
// `ParamLanguage` always have a word.
std::string languageWord(common::Language language) {
  return std::string(common::languageText(language).value_or("RPN"));
}

std::string archName(translator::clang::Arch arch) {
  return std::string(common::archDisplayName(arch));
}

std::string streamWords(interaction::Stream stream) {
  return std::string(interaction::streamText(stream));
}

// Tests which alternative the wrapper holds, not the value: an automatic UTF-8 and an explicit
// UTF-8 differ here although `wrapperValue` gives the same encoding for both.
template <typename T> bool isAuto(const AutoWrapper<T>& w) {
  return std::holds_alternative<Auto<T>>(w);
}

// The sentence of a setting that may be chosen automatically: the word of
// the value in force either way.
template <typename T>
std::string chosenSentence(const AutoWrapper<T>& w, std::string_view autoPrefix,
                           std::string_view explicitPrefix, const std::string& word) {
  // The closing parenthesis is added here, so `autoPrefix` must open one. With "target is assumed
  // to be " as `explicitPrefix` and "big endian" as `word`, an explicit setting gives "target is
  // assumed to be big endian".
  if (isAuto(w))
    return std::string(autoPrefix) + word + ")";
  return std::string(explicitPrefix) + word;
}

// The value of such a setting: "auto" without the value in force, or the
// word of the value the user set.
template <typename T>
std::string chosenValue(const AutoWrapper<T>& w, const std::string& explicitWord) {
  // The caller works out `explicitWord` in either case, and an automatic setting drops it.
  return isAuto(w) ? "auto" : explicitWord;
}

// GDB's sentence, which MI clients match to learn the host character set:
// The host character set is "auto; currently UTF-8".
std::string encodingSentence(const AutoWrapper<expression::Encoding>& w, std::string_view setting) {
  // Both forms name an encoding, so the name is fetched before the case is known. The closing
  // quote and full stop lie outside the conditional: an explicit UTF-8 for "host" ends in "UTF-8".
  const std::string& name = wrapperValue(w).encodingName;
  return "The " + std::string(setting) + " character set is \"" +
         (isAuto(w) ? "auto; currently " + name : name) + "\".";
}

// "auto", or the encoding's name as `set` takes it.
std::string encodingValue(const AutoWrapper<expression::Encoding>& w) {
  return chosenValue(w, wrapperValue(w).encodingName);
}

// Four lines joined by three line feeds, with none after the last. The conditionals need their
// parentheses, since + binds tighter than ?: and would otherwise take the text before them into
// the condition.
std::string showLoggingSentence(const ShowLogging& s) {
  return "logging is currently " + onOff(s.logging) + "\nlogs are written to " + quoted(s.logFile) +
         "\n" + (s.commands ? "logging both commands and output" : "only logging output") + "\n" +
         (s.overwrite ? "logs overwrite the log file" : "logs are appended to the log file");
}

// `[[noreturn]]` lets the lambdas that call this declare a `std::string` result without returning
// one. The setting's name goes into the message to tell which request was wrong.
[[noreturn]] void noSentence(std::string_view setting) {
  common::internalError("prettyParameterValue: " + std::string(setting) +
                        " has no sentence of its own; ShowLogging shows it");
}

} // namespace

// `prec` decides on the parentheses: key 9 shows as "ParameterKey 9" alone and as "Just
// (ParameterKey 9)" inside an optional.
void showsPrec(std::string& out, int prec, ParameterKey key) {
  common::showConstructor(out, prec, "ParameterKey", key.position);
}

// The key is the variant's index, so it follows the order of the alternatives in the header:
// inserting or moving one there shifts the keys of those after it. The cast is needed because
// braces refuse the narrowing from `std::size_t` to `int`.
ParameterKey parameterKey(const Parameter& parameter) {
  return {static_cast<int>(parameter.index())};
}

// `insert_or_assign` is what lets the later entry win; a plain `insert` would keep the first.
// Prompts "> " and then "$ " leave one entry, "$ ". An empty list gives an empty map.
Parameters parameterMap(const std::vector<Parameter>& entries) {
  Parameters parameters;
  for (const Parameter& entry : entries)
    parameters.insert_or_assign(parameterKey(entry), entry);
  return parameters;
}

// All lambdas must yield the same type for `std::visit`, which is why the four that only raise an
// error spell out `-> std::string`; their deduced type would be `void`.
std::string prettyParameterValue(const Parameter& parameter) {
  return std::visit(
      overloaded{
          [](const Interpreter& p) {
            return "the interpreter is " + std::string(interaction::interpreterText(p.value));
          },
          [](const WorkingDirectory& p) { return "working directory " + quoted(p.value); },
          [](const InferiorTTY& p) {
            return "terminal for future runs of program being debugged is " + quoted(p.value);
          },
          [](const PageHeight& p) {
            // Only 0 reads as "unlimited". A negative height is printed as the number it is, so -5
            // gives "-5".
            return "number of lines in a page is " +
                   (p.value == 0 ? std::string("unlimited") : decimal(p.value));
          },
          [](const NonStop& p) {
            return "controlling the inferior in non-stop mode is " + onOff(p.value);
          },
          [](const Pagination& p) { return "state of pagination is " + onOff(p.value); },
          [](const Prompt& p) { return "the prompt is " + quoted(p.value); },
          [](const MIAsync& p) {
            return "controlling the inferior in asynchronous mode is " + onOff(p.value);
          },
          [](const AutoSOLibAdd& p) {
            return "automatically load symbols for shared libraries is " + onOff(p.value);
          },
          [](const Directories& p) {
            return "source directories searched: " + searchPathText(p.value);
          },
          [](const SharedLibraryPaths& p) {
            return "search path for loading non-absolute shared library symbol files is: " +
                   searchPathText(p.value);
          },
          [](const StopOnSOLibEvents& p) {
            return "stopping for shared library events is " + decimal(p.value);
          },
          [](const BreakpointPending& p) {
            // The first test asks whether a value is present, the second reads it. A present
            // `false` is therefore "off", and only an absent value is "auto".
            return "behavior regarding pending breakpoints is " +
                   (p.value ? onOff(*p.value) : std::string("auto"));
          },
          [](const PythonPrintStack& p) {
            return "printing of Python stack traces is " + onOff(p.value);
          },
          [](const DetachOnFork& p) {
            return "whether debugger will detach the child of a fork is " + onOff(p.value);
          },
          [](const PrintObject& p) {
            return "printing of object's derived type based on vtable info is " + onOff(p.value);
          },
          [](const SevenbitStrings& p) {
            // The doubled backslash is C++ escaping; the user sees \nnn.
            return "printing of 8-bit characters in strings as \\nnn is " + onOff(p.value);
          },
          [](const Endian& p) {
            // "endian" is joined to the word before the call, so it lands inside the parentheses
            // of the automatic form: "(currently little endian)".
            return chosenSentence(p.value, "target endianness is set automatically (currently ",
                                  "target is assumed to be ",
                                  endianWord(wrapperValue(p.value)) + " endian");
          },
          [](const HostCharset& p) { return encodingSentence(p.value, "host"); },
          [](const TargetCharset& p) { return encodingSentence(p.value, "target"); },
          [](const TargetWideCharset& p) { return encodingSentence(p.value, "target wide"); },
          [](const ParamLanguage& p) {
            return chosenSentence(p.value, "current source is automatically (currently ",
                                  "current source is ", languageWord(wrapperValue(p.value)));
          },
          [](const LuaErrors& p) {
            // Here an absent stream changes the whole sentence, while `parameterValue` answers
            // "off" for it.
            return p.value ? "error logging of Lua interaction goes to " + streamWords(*p.value)
                           : std::string("error logging of Lua interaction is currently disabled");
          },
          [](const Architecture& p) {
            return chosenSentence(p.value, "target architecture is set automatically (currently ",
                                  "target architecture is ", archName(wrapperValue(p.value)));
          },
          [](const Logging&) -> std::string { noSentence("Logging"); },
          [](const LoggingOverwrite&) -> std::string { noSentence("LoggingOverwrite"); },
          [](const LoggingCommands&) -> std::string { noSentence("LoggingCommands"); },
          [](const LogFile&) -> std::string { noSentence("LogFile"); },
          [](const ShowLogging& p) { return showLoggingSentence(p); },
          [](const StopLineCountBefore& p) {
            return "number of source lines to show before current location to show is " +
                   decimal(p.value);
          },
          [](const StopLineCountAfter& p) {
            return "number of source lines to show after (and including) current location to "
                   "show is " +
                   decimal(p.value);
          },
          [](const StopLineMixedDisassembly& p) {
            return "number of mixed disassembly lines to show after source location " +
                   decimal(p.value);
          },
      },
      parameter);
}

// Strings come back unquoted and unescaped, so the prompt "(gdb) " keeps its trailing space.
// Numbers stay plain too: a page height of 0 is "0" here, not "unlimited". The four logging
// settings, which have no sentence, do have a value.
std::string parameterValue(const Parameter& parameter) {
  return std::visit(
      overloaded{
          [](const Interpreter& p) { return std::string(interaction::interpreterText(p.value)); },
          [](const WorkingDirectory& p) { return p.value; },
          [](const InferiorTTY& p) { return p.value; },
          [](const Prompt& p) { return p.value; },
          [](const LogFile& p) { return p.value; },
          [](const PageHeight& p) { return decimal(p.value); },
          [](const StopOnSOLibEvents& p) { return decimal(p.value); },
          [](const StopLineCountBefore& p) { return decimal(p.value); },
          [](const StopLineCountAfter& p) { return decimal(p.value); },
          [](const StopLineMixedDisassembly& p) { return decimal(p.value); },
          [](const NonStop& p) { return onOff(p.value); },
          [](const Pagination& p) { return onOff(p.value); },
          [](const MIAsync& p) { return onOff(p.value); },
          [](const AutoSOLibAdd& p) { return onOff(p.value); },
          [](const PythonPrintStack& p) { return onOff(p.value); },
          [](const DetachOnFork& p) { return onOff(p.value); },
          [](const PrintObject& p) { return onOff(p.value); },
          [](const SevenbitStrings& p) { return onOff(p.value); },
          [](const Logging& p) { return onOff(p.value); },
          [](const LoggingOverwrite& p) { return onOff(p.value); },
          [](const LoggingCommands& p) { return onOff(p.value); },
          [](const Directories& p) { return searchPathText(p.value); },
          [](const SharedLibraryPaths& p) { return searchPathText(p.value); },
          [](const BreakpointPending& p) { return p.value ? onOff(*p.value) : std::string("auto"); },
          [](const Endian& p) { return chosenValue(p.value, endianWord(wrapperValue(p.value))); },
          [](const HostCharset& p) { return encodingValue(p.value); },
          [](const TargetCharset& p) { return encodingValue(p.value); },
          [](const TargetWideCharset& p) { return encodingValue(p.value); },
          [](const ParamLanguage& p) {
            // An automatic language gives just "auto"; the language in force appears only in the
            // sentence.
            return chosenValue(p.value, languageWord(wrapperValue(p.value)));
          },
          [](const LuaErrors& p) { return p.value ? streamWords(*p.value) : std::string("off"); },
          [](const Architecture& p) {
            return chosenValue(p.value, archName(wrapperValue(p.value)));
          },
          [](const ShowLogging& p) { return onOff(p.logging); },
      },
      parameter);
}

} // namespace vornale::debugger::kernel
