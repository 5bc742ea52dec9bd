#pragma once
// The JSON texts of the web server's messages, both ways. What decoding one
// message may cost is bounded as its size is: its bytes, the nesting of its
// arrays and objects, and the count of its values.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vornale::debugger::web {

// The longest HTTP body or WebSocket message taken.
inline constexpr std::size_t maxMessageSize = std::size_t(1) << 20;
// The deepest nesting of arrays and objects a message may have: the JSON
// writer recurses once a level.
inline constexpr int maxJsonDepth = 128;
// The most values (arrays, objects, members' values, strings, numbers,
// literals) a message may hold. A full batch of key notifications holds
// about 1800.
inline constexpr std::size_t maxJsonValues = 8192;

// Why a message gives no JSON value.
enum class Undecodable : std::uint8_t {
  // Not exactly one JSON text, no UTF-8, or nested deeper than `maxJsonDepth`.
  NoJsonText,
  // More than `maxJsonValues` values; decoding stops at the first past it.
  TooManyValues,
};

// Exactly one JSON text, with white space around it. Every number is
// decoded as the number written, never as a nearby one: as a 64-bit integer
// when it is an integer in [-2^63, 2^64), whatever its spelling (1e3 is
// 1000); else as a double when it is exactly that double and the writer
// writes it back as the same number (1.5); else (an integer past 64 bits,
// 0.1, 1e-400) as the number's own text in a binary value, which no reader
// takes for a number and which `encodeMessage` writes back as that text. A
// request's numeric "id" (a member of the message's object, or of an object
// in the message's array) is always that text, so that the answer gives it
// back as the client wrote it.
std::expected<nlohmann::json, Undecodable> decodeMessage(std::string_view bytes);

// Compact UTF-8 JSON; a binary value is written as the number text it
// holds.
std::string encodeMessage(const nlohmann::json& value);

} // namespace vornale::debugger::web
