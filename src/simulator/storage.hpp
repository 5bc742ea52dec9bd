#pragma once
// The saved calculator state: the file that keeps the calculator's data
// registers, its attached plug-in modules and the CPU's high status byte
// from one debugger run to the next. An XML document:
//
//   <hp41 version="1" statusHigh="0">
//     <instance name="hp41">
//       <ram><register address="0c0" value="deadbeef123456"/> ...</ram>
//       <plugins><plugin file="x.mod" pages="[8,9]"/> ...</plugins>
//     </instance>
//   </hp41>
//
// The file is outside input: anything but a document of exactly this shape
// is refused with CannotReadSavedState.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::simulator {

// One data register: its address and its value.
struct RegValue {
  std::uint16_t address = 0;
  std::uint64_t value = 0;

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

struct CalculatorRam {
  std::vector<RegValue> regValues;
};

struct PluginValue {
  // The path of the module file.
  std::string pluginFilepath;
  // The ROM pages the module occupies.
  std::vector<std::int64_t> pluginPages;

  friend bool operator==(const PluginValue&, const PluginValue&) = default;
};

struct CalculatorPlugins {
  std::vector<PluginValue> pluginValues;
};

struct Calculator {
  std::string calcName;
  CalculatorRam calcRam;
  CalculatorPlugins calcPlugins;
};

// The document.
struct Calculators {
  std::uint64_t version = 0;
  // The CPU's high status byte; absent reads as 0.
  std::optional<std::uint8_t> sth;
  std::vector<Calculator> calculators;
};

// What a restore gets back: the registers as putRamContents takes them, in
// file order, the plug-ins in file order and the high status byte.
struct SavedState {
  std::vector<std::pair<std::uint16_t, std::uint64_t>> registers;
  std::vector<PluginValue> plugins;
  std::uint8_t status = 0;

  friend bool operator==(const SavedState&, const SavedState&) = default;
};

// Writes one calculator named "hp41" with the registers (addresses reduced
// to 12 bits), the plug-ins and the status to `path`, replacing any file
// there only once the new one is complete. Raises IOFailure when the file
// cannot be written (a plug-in path that XML cannot carry included); an
// existing file then stays as it was.
void writeState(const std::string& path, const std::vector<RegValue>& registers,
                const std::vector<PluginValue>& plugins, std::uint8_t status);

// The state saved at `path`: empty (no registers, no plug-ins, status 0)
// when nothing is there or the path names a directory. Raises
// CannotReadSavedState (a NutException) for anything else that is no saved
// state written as above, an unreadable file included.
SavedState readState(const std::string& path);

// The state that the bytes of a saved-state file hold, the first calculator
// of the document; raises CannotReadSavedState when they hold none.
SavedState decodeState(std::string_view bytes);

} // namespace vornale::simulator
