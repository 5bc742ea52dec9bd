/*
 * Capitalises whole code points, decoding UTF-8 first, so a multi-byte first letter such as ü
 * becomes Ü intact.
 */
#include "common/options/choice_options.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace vornale::common::options {

std::string capitalised(const std::string& text) {
  std::u32string chars = decodeUtf8(text);
  if (chars.empty() || !isLowerCase(chars.front()))
    return text;
  chars.front() = toUpperCase(chars.front());
  return encodeUtf8(chars);
}

} // namespace vornale::common::options
