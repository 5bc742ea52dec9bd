#pragma once
// 24-bit words, least or most significant byte first, as plain functions on
// bytes and as byte-reader steps.

#include "common/byte_reader.hpp"

#include <cstdint>
#include <string_view>

namespace vornale::file {

// The first three bytes of the string (the caller guarantees there are three).
std::uint32_t word24le(std::string_view bytes);
std::uint32_t word24be(std::string_view bytes);

// The next three bytes; "not enough bytes" when fewer are left.
std::uint32_t getWord24le(common::ByteReader& in);
std::uint32_t getWord24be(common::ByteReader& in);

} // namespace vornale::file
