#pragma once
// The text of a floating value in the notation of dumps and written-back
// expressions: the shortest digits that identify the value at its own
// precision, positional for magnitudes from 0.1 up to below 10^7 ("0.5",
// "100.0", "1234567.0"), with an exponent outside ("1.0e-2", "1.5e7"); "NaN",
// "Infinity" and "-Infinity" for the values without digits, and a leading "-"
// on every negative value, negative zero included ("-0.0").

#include <string>

namespace vornale::common {

std::string floatingText(float value);
std::string floatingText(double value);

} // namespace vornale::common
