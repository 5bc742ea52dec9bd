/*
 * Keeps a calculator's registers, plug-ins and status byte in an XML file and reads them back. One
 * set of element and attribute mappings, put together from small functions for the separate value
 * syntaxes, serves both directions: writing turns the structs into a document and then replaces
 * the file, while reading goes from bytes to an element tree to the structs. On the way in, a
 * separate pass over the tree looks for bad numbers before the mappings run, because its messages
 * carry a line and a reason. Input that is refused is reported as CannotReadSavedState.
 */
#include "simulator/storage.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "common/read_integer.hpp"
#include "common/util.hpp"
#include "file/nut/nut_exception.hpp"
#include "platform/xml/mapping.hpp"
#include "simulator/util.hpp"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace vornale::simulator {

namespace {

namespace xml = platform::xml;

// Far above the state of the largest memory (4096 registers, some 200 KB);
// a larger file is no saved state.
constexpr std::size_t maxStateSize = 16 << 20;

// Callers test for failure and then go on to dereference the result with no else branch, so this
// must not return.
[[noreturn]] void cannotReadSavedState(std::string detail) {
  throw file::nut::NutException(file::nut::CannotReadSavedState{std::move(detail)});
}

// A number of the read-back integer syntax within 0 to T's maximum.
template <typename T> std::optional<T> unsignedNumber(std::string_view s) {
  const auto n = common::readInteger(s);
  // The sign is tested before the cast: -1 as an unsigned 64-bit number is 2^64-1, which would
  // pass as in range for a 64-bit T. For an 8-bit T, 255 passes and 300 gives nullopt.
  if (!n || *n < 0 || static_cast<std::uint64_t>(*n) > std::numeric_limits<T>::max())
    return std::nullopt;
  return static_cast<T>(*n);
}

// The one version there is.
constexpr std::uint64_t stateVersion = 1;

xml::ValueMapping<std::uint64_t> version() {
  return {[](std::uint64_t n) { return std::to_string(n); },
          [](std::string_view s) -> std::optional<std::uint64_t> {
            const auto n = unsignedNumber<std::uint64_t>(s);
            // An empty optional also differs from stateVersion, so text that is no number and a
            // version other than 1 take the same exit.
            if (n != stateVersion)
              return std::nullopt;
            return n;
          }};
}

// A register address has 12 bits and a register 56.
constexpr int addressBits = 12;
constexpr int registerBits = 56;

// The writer always has the byte.
xml::ValueMapping<std::optional<std::uint8_t>> statusHigh() {
  return {[](const std::optional<std::uint8_t>& n) { return std::to_string(n.value_or(0)); },
          [](std::string_view s) -> std::optional<std::optional<std::uint8_t>> {
            const auto n = unsignedNumber<std::uint8_t>(s);
            // The outer optional tells whether the text was valid. Returning an empty n directly
            // would give a filled outer optional around an empty inner one, which counts as a
            // successful read.
            if (!n)
              return std::nullopt;
            return n;
          }};
}

// Hexadecimal digits of either case, any count (none is 0), of a number
// below 2^bits; written as `width` lower-case digits of the value's low
// `bits` bits, so that every file written reads back.
std::optional<std::uint64_t> boundedHex(std::string_view s, int bits) {
  // Leading zeros go first so that they do not count against the width: "0000fff" has three
  // significant digits and fits 12 bits. All zeros leave an empty view, which has to read as 0.
  const std::size_t significant = s.find_first_not_of('0');
  const std::string_view digits =
      significant == std::string_view::npos ? std::string_view{} : s.substr(significant);
  // This allows bits / 4 digits, rounded up: for 12 bits, three digits pass (12 <= 15) and four do
  // not (16 > 15); for 56 bits the most is 14. An overlong number is thus refused before it is
  // converted.
  if (digits.size() * 4 > static_cast<std::size_t>(bits) + 3)
    return std::nullopt;
  const auto n = unhex(digits);
  // When bits is no multiple of four, the top digit can still be too large, as in fff for 10 bits.
  // The shift needs bits below 64.
  if (!n || *n >> bits != 0)
    return std::nullopt;
  return *n;
}

// `bits` must be below 64 for the mask and no wider than T for the cast. Writing cuts a value
// down, reading does not: with 3 and 12, 0xf0c0 is written as "0c0", but the text "f0c0" is
// refused. Both lambdas copy the parameters because they run after this function has returned.
template <typename T> xml::ValueMapping<T> hexadecimal(int width, int bits) {
  return {[width, bits](T n) {
            return common::hex(width,
                               static_cast<std::uint64_t>(n) & ((std::uint64_t{1} << bits) - 1));
          },
          [bits](std::string_view s) -> std::optional<T> {
            const auto n = boundedHex(s, bits);
            if (!n)
              return std::nullopt;
            return static_cast<T>(*n);
          }};
}

// "[8,9]", "[]"; reading allows white space around the brackets, the
// commas and the numbers.
xml::ValueMapping<std::vector<std::int64_t>> pageList() {
  return {[](const std::vector<std::int64_t>& pages) {
            std::string text = "[";
            for (std::size_t i = 0; i < pages.size(); ++i)
              text += (i == 0 ? "" : ",") + std::to_string(pages[i]);
            return text + "]";
          },
          [](std::string_view s) -> std::optional<std::vector<std::int64_t>> {
            std::size_t at = 0;
            // Skips white space, then consumes c if it comes next. On a mismatch `at` stays on the
            // character that did not match, so the caller can try another one from there, as it
            // does with ',' and then ']'.
            const auto punctuation = [&](char c) {
              while (at < s.size() && common::isAsciiSpace(s[at]))
                ++at;
              if (at >= s.size() || s[at] != c)
                return false;
              ++at;
              return true;
            };
            if (!punctuation('['))
              return std::nullopt;
            std::vector<std::int64_t> pages;
            if (!punctuation(']')) {
              // A number must follow the opening bracket and each comma, so "[8,]" fails in
              // readIntegerAt. In "[8 9]" the 8 is read, but then neither ',' nor ']' matches the
              // 9.
              do {
                const auto page = common::readIntegerAt(s, at);
                if (!page)
                  return std::nullopt;
                pages.push_back(*page);
              } while (punctuation(','));
              if (!punctuation(']'))
                return std::nullopt;
            }
            // Anything but white space after the closing bracket, as in "[8]x", makes the whole
            // list invalid.
            while (at < s.size() && common::isAsciiSpace(s[at]))
              ++at;
            if (at != s.size())
              return std::nullopt;
            return pages;
          }};
}

// Digits and bits agree, 3 with 12 and 14 with 56, so whatever is written here is within what the
// same mapping accepts.
xml::ElementMapping<RegValue> xpRegister() {
  return {
      "register",
      {xml::attribute("address", &RegValue::address, hexadecimal<std::uint16_t>(3, addressBits)),
       xml::attribute("value", &RegValue::value, hexadecimal<std::uint64_t>(14, registerBits))},
      std::nullopt};
}

xml::ElementMapping<PluginValue> xpPlugin() {
  return {"plugin",
          {xml::attribute("file", &PluginValue::pluginFilepath, xml::text()),
           xml::attribute("pages", &PluginValue::pluginPages, pageList())},
          std::nullopt};
}

// Exactly one "ram" element, then one "plugins" element.
xml::ContentMapping<Calculator> ramThenPlugins() {
  const xml::ElementMapping<CalculatorRam> ram{
      "ram", {}, xml::elementList(&CalculatorRam::regValues, xpRegister())};
  const xml::ElementMapping<CalculatorPlugins> plugins{
      "plugins", {}, xml::elementList(&CalculatorPlugins::pluginValues, xpPlugin())};
  return {[ram, plugins](const Calculator& c) {
            return std::vector<xml::Node>{{xml::writeElement(ram, c.calcRam)},
                                          {xml::writeElement(plugins, c.calcPlugins)}};
          },
          [ram, plugins](Calculator& c,
                         std::span<const xml::Node> nodes) -> std::expected<void, std::string> {
            // Null for a missing node and for a node that is not an element, so one test below
            // covers both and makes the later dereferences valid.
            const auto elementAt = [&](std::size_t i) {
              return i < nodes.size() ? std::get_if<xml::Element>(&nodes[i].content) : nullptr;
            };
            const xml::Element* ramElement = elementAt(0);
            const xml::Element* pluginsElement = elementAt(1);
            if (nodes.size() != 2 || !ramElement || !pluginsElement)
              return std::unexpected(std::string("expected a ram and a plugins element"));
            // So far the elements are known by position alone; their names are left to
            // readElement, which is where plugins before ram fails.
            auto readRam = xml::readElement(ram, *ramElement);
            if (!readRam)
              return std::unexpected(readRam.error());
            auto readPlugins = xml::readElement(plugins, *pluginsElement);
            if (!readPlugins)
              return std::unexpected(readPlugins.error());
            // Both parts are read before either is stored, so a failure leaves c unchanged.
            c.calcRam = std::move(*readRam);
            c.calcPlugins = std::move(*readPlugins);
            return {};
          }};
}

// Built on first use and then shared by the writer and the reader, which keeps the two formats
// from drifting apart.
const xml::ElementMapping<Calculators>& xpState() {
  static const xml::ElementMapping<Calculators> mapping{
      "hp41",
      {xml::attribute("version", &Calculators::version, version()),
       xml::optionalAttribute("statusHigh", &Calculators::sth, statusHigh())},
      xml::elementList(&Calculators::calculators,
                       xml::ElementMapping<Calculator>{
                           "instance",
                           {xml::attribute("name", &Calculator::calcName, xml::text())},
                           ramThenPlugins()})};
  return mapping;
}

// The first version, register address or register value of the document
// that is out of its range or no number, with its line; the rest of the
// document's shape is the mapping's to check.
std::optional<std::string> firstBadNumber(const xml::Element& root) {
  const auto at = [](const xml::Element& e) { return "line " + std::to_string(e.line) + ": "; };
  if (root.name != "hp41")
    return std::nullopt;
  if (const xml::Attribute* v = xml::findAttribute(root, "version"); v && !version().read(v->value))
    return at(root) + "version \"" + v->value + "\" is not a version this tavrel reads (" +
           std::to_string(stateVersion) + ")";
  // The result points into the tree below `parent` and is valid as long as that tree is. Text
  // nodes and elements of other names are passed over.
  const auto elements = [](const xml::Element& parent, std::string_view name) {
    std::vector<const xml::Element*> found;
    for (const xml::Node& node : parent.children)
      if (const auto* e = std::get_if<xml::Element>(&node.content); e && e->name == name)
        found.push_back(e);
    return found;
  };
  const auto check = [&](const xml::Element& reg, std::string_view name, int bits,
                         std::string_view range) -> std::optional<std::string> {
    const xml::Attribute* a = xml::findAttribute(reg, name);
    // A missing attribute is no bad number: it passes here and is refused later by readElement.
    if (!a || boundedHex(a->value, bits))
      return std::nullopt;
    // boundedHex has already refused the text. If unhex still takes it, the number is too large;
    // otherwise some character is no digit. So "10c0" gets the range message and "0g0" the other
    // one.
    const bool digits = unhex(a->value).has_value();
    return at(reg) + "register " + std::string(name) + " \"" + a->value + "\" " +
           (digits ? "is " + std::string(range) : "is not a hexadecimal number");
  };
  for (const xml::Element* instance : elements(root, "instance"))
    for (const xml::Element* ram : elements(*instance, "ram"))
      for (const xml::Element* reg : elements(*ram, "register")) {
        if (auto bad = check(*reg, "address", addressBits, "past the last register, fff"))
          return bad;
        if (auto bad = check(*reg, "value", registerBits,
                             "wider than a register (56 bits, 14 hexadecimal digits)"))
          return bad;
      }
  return std::nullopt;
}

} // namespace

void writeState(const std::string& path, const std::vector<RegValue>& registers,
                const std::vector<PluginValue>& plugins, std::uint8_t status) {
  // The version written has to equal stateVersion, or decodeState would refuse the file.
  const Calculators state{1, status, {Calculator{"hp41", {registers}, {plugins}}}};
  // The document is complete in memory before the file is touched, so a text that XML cannot hold
  // fails here with the existing file intact.
  const auto document = xml::writeDocument(xml::writeElement(xpState(), state));
  if (!document)
    throw common::IOFailure(path, "writeState: " + document.error(), EILSEQ);
  common::replaceFile(path, *document);
}

SavedState decodeState(std::string_view bytes) {
  const auto root = xml::parseDocument(bytes);
  if (!root)
    cannotReadSavedState(root.error());
  // Has to run before readElement, which would refuse the same numbers first and without this
  // wording.
  if (const std::optional<std::string> bad = firstBadNumber(*root))
    cannotReadSavedState(*bad);
  const auto state = xml::readElement(xpState(), *root);
  if (!state)
    cannotReadSavedState(state.error());
  // The calls of front() below need at least one instance.
  if (state->calculators.empty())
    cannotReadSavedState("line " + std::to_string(root->line) + ": hp41 holds no instance");
  SavedState saved;
  // Further instances have to be valid too, but their contents are dropped. An address that occurs
  // twice yields two entries, in file order.
  for (const RegValue& r : state->calculators.front().calcRam.regValues)
    saved.registers.emplace_back(r.address, r.value);
  saved.plugins = state->calculators.front().calcPlugins.pluginValues;
  saved.status = state->sth.value_or(0);
  return saved;
}

SavedState readState(const std::string& path) {
  std::error_code error;
  // The error_code form does not throw, and it follows symbolic links. If the query fails for a
  // reason other than a missing file, the type matches none of those tested and the path is
  // refused as no regular file.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found ||
      status.type() == std::filesystem::file_type::directory)
    return {};
  if (status.type() != std::filesystem::file_type::regular)
    cannotReadSavedState("not a regular file");
  common::Bytes bytes;
  try {
    // One byte past the limit is enough to recognise a file that is too large without loading all
    // of it: exactly 16 MiB is accepted, one byte more is not.
    bytes = common::readRegularFileBytes(path, maxStateSize + 1);
  } catch (const common::IOFailure& e) {
    cannotReadSavedState(e.what());
  } catch (const common::MyException&) {
    // The file was replaced by something other than a regular file.
    cannotReadSavedState("not a regular file");
  }
  if (bytes.size() > maxStateSize)
    cannotReadSavedState("larger than " + std::to_string(maxStateSize >> 20) + " MiB");
  return decodeState(bytes);
}

} // namespace vornale::simulator
