#pragma once
// The board's EEPROM signature: the title "Diriderer Ravivo", the date of
// the run and the modules of every variant with the calculator pages they
// occupy, filled up with erased bytes to exactly 256 bytes, and the source
// text that places it at the data-EEPROM address.

#include "common/bytes.hpp"
#include "simulator/rom.hpp"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::tools::loxwen {

// The data-EEPROM address of PIC18 program images.
inline constexpr std::uint64_t eepromAddress = 0xF00000;
inline constexpr std::size_t signatureSize = 256;

// The date text of a run, "%d/%b/%Y  %X" in the English time locale: the
// day and the year in digits, the month's English abbreviation, two blanks
// and the 24-hour time, as 05/Mar/2024  14:07:09.
std::string dateText(const std::tm& time);

// dateText of the current local time.
std::string localDateText();

// The title, the date text, the module summary and 0xFF bytes, cut at 256
// bytes. The summary is each plug-in's "NAME in [P,Q]  " in the order the
// ROM model lists them, with " View I: " before each variant's when there
// are several.
common::Bytes signatureBytes(std::string_view date, const std::vector<simulator::ROM>& variants);

// The EEPROM header line and one data line per eight signature bytes. A
// chunk is written as text between double quotes where that is safe (and,
// in own syntax, plain ASCII), else as numbers, so no module title can end
// the literal or add lines to the firmware.
std::string signatureSource(bool mpasm, std::string_view date,
                            const std::vector<simulator::ROM>& variants);

} // namespace vornale::tools::loxwen
