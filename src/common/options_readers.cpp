// The argument readers of the shared option entries.

#include "common/options.hpp"

#include "common/options/arg_parsers.hpp"
#include "common/parse_util.hpp"

namespace vornale::common {

namespace {

using parse::chunkIgnoreCase;
using parse::single;
using parse::withValue;

// Folds the digits from the left: 1 then F gives 1 * 16 + 15 = 31. Unsigned arithmetic wraps, so
// excess leading digits drop out instead of causing an error.
std::uint64_t hexValue(const std::vector<char32_t>& digits) {
  std::uint64_t value = 0;
  for (char32_t d : digits)
    value = value * 16 + hexDigitVal<std::uint64_t>(d);
  return value;
}

// An address: hexadecimal digits after a case-insensitive 0x, the value
// taken modulo 2^64.
parse::Parser<std::uint64_t> hexAddress() {
  return chunkIgnoreCase("0x") >> parse::map(parse::some(parse::hexDigitChar()), hexValue);
}

} // namespace

cli::Reader<std::int64_t> optimizeLevelReader() {
  return options::optionArgParse(parse::choice(withValue(single(U'0'), std::int64_t{0}),
                                               withValue(single(U'1'), std::int64_t{1}),
                                               withValue(single(U'2'), std::int64_t{2})));
}

cli::Reader<options::Interpreter> interpreterReader() {
  using options::Interpreter;
  // The longer name comes first. If "mi" were tried before "mi2", it would match the first two
  // letters and leave the 2 as unexpected input.
  return options::optionArgParse(
      parse::choice(withValue(chunkIgnoreCase("mi2"), Interpreter::MI),
                    withValue(chunkIgnoreCase("mi"), Interpreter::MI),
                    withValue(chunkIgnoreCase("console"), Interpreter::Console)));
}

cli::Reader<options::PaperSize> mediaReader() {
  using options::PaperSize;
  return options::optionArgParse(
      parse::choice(withValue(chunkIgnoreCase("a4"), PaperSize::A4),
                    withValue(chunkIgnoreCase("letter"), PaperSize::Letter)));
}

parse::Parser<AddressRange> hexRangeParser() {
  // The start is captured by value because the inner parser runs after this function has returned.
  // Equal addresses pass, so 0x10-0x10 is a range; the comparison sees the values after wrapping.
  return parse::andThen(hexAddress() << single(U'-'), [](std::uint64_t start) {
    return parse::andThen(hexAddress(), [start](std::uint64_t end) -> parse::Parser<AddressRange> {
      if (end < start)
        return parse::fail<AddressRange>("start address below end address");
      return parse::pure(AddressRange{start, end});
    });
  });
}

cli::Reader<std::pair<std::string, std::string>> runtimeAttributeReader() {
  // The value may be a bare identifier or a quoted string, while the name must be an identifier.
  // The equals sign is consumed and dropped.
  return options::optionArgParse(parse::lift(
      [](std::string name, std::string value) {
        return std::pair{std::move(name), std::move(value)};
      },
      identifier() << single(U'='), identifier() | parseQuotedString()));
}

// A number too wide for 64 bits is not refused; its low 64 bits are kept.
cli::Reader<std::uint64_t> naturalNumber64Reader() {
  return options::optionArgParse(
      parse::map(naturalNumber(), [](const Integer& n) { return lowUint64(n); }));
}

cli::Reader<std::string> fileNameReader() {
  // The text is taken as it stands, blanks included; only an empty one is refused.
  return [](const std::string& text) -> std::expected<std::string, std::string> {
    if (text.empty())
      return std::unexpected("the file name is empty");
    return text;
  };
}

cli::Reader<std::string> macroNameReader() {
  return [](const std::string& text) -> std::expected<std::string, std::string> {
    if (text.empty())
      return std::unexpected("the macro name is empty");
    return text;
  };
}

cli::Reader<std::string> warningReader() {
  // Needs at least one character, unlike the dependency reader below, which also accepts an empty
  // argument.
  return options::optionArgParse(parse::takeWhile1([](char32_t) { return true; }, "character"));
}

cli::Reader<std::string> dependencyReader() {
  return options::optionArgParse(parse::takeWhile([](char32_t) { return true; }));
}

} // namespace vornale::common
