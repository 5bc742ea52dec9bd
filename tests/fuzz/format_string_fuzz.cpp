// Fuzz target of the format-string classifiers. Each input is read as one
// format string, and again as a kind and a format string: the first byte
// gives the kind's length, the kind follows it, the format string is the
// rest. The printf classifier gives only printf variants and the scanf
// classifier only scanf variants, both absent exactly when the string holds
// no '%'; a recognised kind always gives its family's variant, any other
// kind none; and appending a conversion never lowers a result.

#include "fuzz_check.hpp"
#include "translator/compiler/format_string.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using vornale::translator::Formatter;
using vornale::translator::printFormatter;
namespace compiler = vornale::translator::compiler;

void checkFamily(std::optional<Formatter> result, bool printFamily) {
  check(!result || printFormatter(*result) == printFamily);
}

void checkClassifiers(std::string_view format) {
  const bool hasConversion = format.find('%') != std::string_view::npos;
  const std::string extended = std::string(format) + "%d";
  const auto print = compiler::classifyPrint(format);
  checkFamily(print, true);
  check(print.has_value() == hasConversion);
  check(compiler::classifyPrint(extended) >= print);
  const auto read = compiler::classifyRead(format);
  checkFamily(read, false);
  check(read.has_value() == hasConversion);
  check(compiler::classifyRead(extended) >= read);
}

void checkKind(std::string_view kind, std::string_view format) {
  const auto result = compiler::classifyFormatter(kind, format);
  if (kind == "printf" || kind == "scanf") {
    check(result.has_value());
    checkFamily(result, kind == "printf");
  } else {
    check(!result.has_value());
  }
  check(compiler::classifyFormatter(kind, std::string(format) + "%d") >= result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkClassifiers(bytes);
  if (!bytes.empty()) {
    const std::string_view rest = bytes.substr(1);
    const std::size_t kindLength = std::min<std::size_t>(data[0], rest.size());
    checkKind(rest.substr(0, kindLength), rest.substr(kindLength));
  }
  return 0;
}
