// The settings commands of pending breakpoints, forks, printing, byte order,
// character sets, language, architecture, stop context and Lua errors.

#include "debugger/console/settings_commands.hpp"

#include "debugger/target/description.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using expression::Encoding;
using translator::clang::Arch;
using ByteOrder = translator::clang::Endian;

// For commands whose whole meaning lies in their name: the finished command is stored in the
// descriptor, and further text on the line is refused.
CommandDescPtr fixed(Command command) { return sharedDesc(noArgs(std::move(command))); }

// The function is captured by value because the std::function that holds it lives on in the
// descriptor after this call. encodingCommandDesc wants a maker of whole commands, so the wrapping
// in Set and Parameter happens here.
CommandDescPtr charsetSetting(const DebuggerConfig& config, auto alternative) {
  return sharedDesc(
      encodingCommandDesc(config, [alternative](AutoWrapper<Encoding> charset) -> Command {
        return Set{Parameter{alternative(std::move(charset))}};
      }));
}

// A count of lines, refused with its range past what it holds as the page
// height is.
CommandDescPtr countSetting(const DebuggerConfig& config, auto alternative) {
  return sharedDesc(settingCommandDesc(config, decint(), alternative));
}

} // namespace

CommandDesc encodingCommandDesc(const DebuggerConfig& config,
                                std::function<Command(AutoWrapper<Encoding>)> make) {
  // The mapped function runs after parseEncoding has succeeded, so an unknown encoding name is
  // refused before it reaches `make`.
  return argumentCommandDesc(config, common::parse::map(parseEncoding(), std::move(make)));
}

ConsoleCommandTree insertTargetSettingsCommands(const DebuggerConfig& config,
                                                ConsoleCommandTree tree) {
  using Path = std::vector<std::string>;
  const auto add = [&tree](Path name, CommandDescPtr desc) {
    tree = insertCommand(name, std::move(desc), std::move(tree));
  };
  // The optional carries three modes: true for on, false for off and empty for auto.
  const auto pending = [](std::optional<bool> mode) { return BreakpointPending{mode}; };
  const auto byteOrder = [](AutoWrapper<ByteOrder> order) { return Endian{order}; };
  // An empty optional turns the error log off; a filled one names the stream it goes to.
  const auto luaErrors = [](std::optional<Stream> stream) { return LuaErrors{stream}; };
  // One placeholder serves the three character-set "show" commands; it selects the setting and is
  // not the value reported.
  const AutoWrapper<Encoding> utf8 = Auto<Encoding>{expression::encodingUTF8};

  add({"set", "breakpoint", "pending", "on"}, fixed(Set{pending(true)}));
  add({"set", "breakpoint", "pending", "off"}, fixed(Set{pending(false)}));
  add({"set", "breakpoint", "pending", "auto"}, fixed(Set{pending(std::nullopt)}));
  add({"show", "breakpoint", "pending"}, fixed(Show{pending(std::nullopt)}));
  add({"set", "detach-on-fork"}, onOffSetting(config, [](bool on) { return DetachOnFork{on}; }));
  add({"show", "detach-on-fork"}, fixed(Show{DetachOnFork{false}}));
  add({"set", "print", "object"}, onOffSetting(config, [](bool on) { return PrintObject{on}; }));
  add({"show", "print", "object"}, fixed(Show{PrintObject{false}}));
  add({"set", "print", "sevenbit-strings"},
      onOffSetting(config, [](bool on) { return SevenbitStrings{on}; }));
  add({"show", "print", "sevenbit-strings"}, fixed(Show{SevenbitStrings{false}}));
  // Auto carries a byte order too, so one has to be given even though the user names none. The
  // "show" below uses the same value, yet a new session reports big endian, since the answer comes
  // from the kernel's state.
  add({"set", "endian", "auto"}, fixed(Set{byteOrder(Auto<ByteOrder>{ByteOrder::LittleEndian})}));
  add({"set", "endian", "little"},
      fixed(Set{byteOrder(Explicit<ByteOrder>{ByteOrder::LittleEndian})}));
  add({"set", "endian", "big"}, fixed(Set{byteOrder(Explicit<ByteOrder>{ByteOrder::BigEndian})}));
  add({"show", "endian"}, fixed(Show{byteOrder(Auto<ByteOrder>{ByteOrder::LittleEndian})}));
  add({"set", "host-charset"},
      charsetSetting(config, [](AutoWrapper<Encoding> e) { return HostCharset{e}; }));
  add({"show", "host-charset"}, fixed(Show{HostCharset{utf8}}));
  add({"set", "target-charset"},
      charsetSetting(config, [](AutoWrapper<Encoding> e) { return TargetCharset{e}; }));
  add({"show", "target-charset"}, fixed(Show{TargetCharset{utf8}}));
  add({"set", "target-wide-charset"},
      charsetSetting(config, [](AutoWrapper<Encoding> e) { return TargetWideCharset{e}; }));
  add({"show", "target-wide-charset"}, fixed(Show{TargetWideCharset{utf8}}));
  // This is a command of its own and not a Set of one parameter, so it goes to encodingCommandDesc
  // directly instead of through charsetSetting.
  add({"set", "charset"},
      sharedDesc(encodingCommandDesc(config, [](AutoWrapper<Encoding> charset) -> Command {
        return SetCharset{std::move(charset)};
      })));
  add({"show", "charset"}, fixed(ShowCharset{}));
  // The parser tells "auto" from a named language: "auto" gives Auto of C and "c++" gives Explicit
  // CPP. The generic lambda passes either on unchanged.
  add({"set", "language"},
      sharedDesc(settingCommandDesc(config, parseLanguageAuto(),
                                    [](auto language) { return ParamLanguage{language}; })));
  add({"show", "language"},
      fixed(Show{ParamLanguage{Auto<common::Language>{common::Language::C}}}));
  add({"set", "architecture"},
      sharedDesc(settingCommandDesc(config, parseArchitectureAuto(),
                                    [](auto architecture) { return Architecture{architecture}; })));
  // The architecture is read through `asConfig` here, while the tree is built, so that pointer
  // must already be set. The descriptor then holds its own value and does not follow a later
  // change of the configuration.
  add({"show", "architecture"}, fixed(Show{Architecture{Auto<Arch>{config.asConfig->theArch}}}));
  // Zero and hexadecimal are accepted, "0x10" giving 16. The largest count is 9223372036854775807;
  // one more is refused with the range in the message.
  add({"set", "stop-line-count-after"},
      countSetting(config, [](std::int64_t lines) { return StopLineCountAfter{lines}; }));
  add({"show", "stop-line-count-after"}, fixed(Show{StopLineCountAfter{0}}));
  add({"set", "stop-line-count-before"},
      countSetting(config, [](std::int64_t lines) { return StopLineCountBefore{lines}; }));
  add({"show", "stop-line-count-before"}, fixed(Show{StopLineCountBefore{0}}));
  add({"set", "stop-mixed-disassembly-line-count"},
      countSetting(config, [](std::int64_t lines) { return StopLineMixedDisassembly{lines}; }));
  add({"show", "stop-mixed-disassembly-line-count"}, fixed(Show{StopLineMixedDisassembly{0}}));
  add({"set", "lua", "errors", "off"}, fixed(Set{luaErrors(std::nullopt)}));
  // The name goes on for two words after "errors", but "set lua errors console" is enough, because
  // a single command lies below "console".
  add({"set", "lua", "errors", "console", "stream"}, fixed(Set{luaErrors(Stream::ConsoleStream)}));
  add({"set", "lua", "errors", "log", "stream"}, fixed(Set{luaErrors(Stream::LogStream)}));
  add({"show", "lua", "errors"}, fixed(Show{luaErrors(std::nullopt)}));
  return tree;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
