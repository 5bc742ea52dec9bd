#pragma once
// Reading back the text literals that showStringLiteral writes: quoted, with
// every escape of the text form ("\n", "\SOH", "\^A", "\65535", "\x41",
// "\o101", "\&" and gaps of white space between two backslashes).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vornale::common {

// The text of the literal that starts with the double quote at `at`, and
// `at` moved past its closing quote; nothing (and `at` anywhere) when no
// literal starts there.
std::optional<std::string> readStringLiteralAt(std::string_view text, std::size_t& at);

// The text of the literal that is the whole of `text`.
std::optional<std::string> readStringLiteral(std::string_view text);

} // namespace vornale::common
