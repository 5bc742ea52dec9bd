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
#include <span>
#include <system_error>

namespace vornale::simulator {

namespace {

namespace xml = platform::xml;

// Far above the state of the largest memory (4096 registers, some 200 KB);
// a larger file is no saved state.
constexpr std::size_t maxStateSize = 16 << 20;

[[noreturn]] void cannotReadSavedState() {
  throw file::nut::NutException(file::nut::CannotReadSavedState{});
}

// A number of the read-back integer syntax within 0 to T's maximum.
template <typename T> std::optional<T> unsignedNumber(std::string_view s) {
  const auto n = common::readInteger(s);
  if (!n || *n < 0 || static_cast<std::uint64_t>(*n) > std::numeric_limits<T>::max())
    return std::nullopt;
  return static_cast<T>(*n);
}

xml::ValueMapping<std::uint64_t> version() {
  return {[](std::uint64_t n) { return std::to_string(n); },
          [](std::string_view s) { return unsignedNumber<std::uint64_t>(s); }};
}

// The writer always has the byte.
xml::ValueMapping<std::optional<std::uint8_t>> statusHigh() {
  return {[](const std::optional<std::uint8_t>& n) { return std::to_string(n.value_or(0)); },
          [](std::string_view s) -> std::optional<std::optional<std::uint8_t>> {
            const auto n = unsignedNumber<std::uint8_t>(s);
            if (!n)
              return std::nullopt;
            return n;
          }};
}

// Hexadecimal digits of either case, any count, taken modulo 2^64 and then
// cut to T; written as `width` lower-case digits of the value AND `mask`.
template <typename T> xml::ValueMapping<T> hexadecimal(int width, std::uint64_t mask) {
  return {[width, mask](T n) { return common::hex(width, n & mask); },
          [](std::string_view s) -> std::optional<T> {
            const auto n = unhex(s);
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
              do {
                const auto page = common::readIntegerAt(s, at);
                if (!page)
                  return std::nullopt;
                pages.push_back(*page);
              } while (punctuation(','));
              if (!punctuation(']'))
                return std::nullopt;
            }
            while (at < s.size() && common::isAsciiSpace(s[at]))
              ++at;
            if (at != s.size())
              return std::nullopt;
            return pages;
          }};
}

xml::ElementMapping<RegValue> xpRegister() {
  return {"register",
          {xml::attribute("address", &RegValue::address, hexadecimal<std::uint16_t>(3, 0xFFF)),
           xml::attribute("value", &RegValue::value,
                          hexadecimal<std::uint64_t>(14, ~std::uint64_t{0}))},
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
            const auto elementAt = [&](std::size_t i) {
              return i < nodes.size() ? std::get_if<xml::Element>(&nodes[i].content) : nullptr;
            };
            const xml::Element* ramElement = elementAt(0);
            const xml::Element* pluginsElement = elementAt(1);
            if (nodes.size() != 2 || !ramElement || !pluginsElement)
              return std::unexpected(std::string("expected a ram and a plugins element"));
            auto readRam = xml::readElement(ram, *ramElement);
            if (!readRam)
              return std::unexpected(readRam.error());
            auto readPlugins = xml::readElement(plugins, *pluginsElement);
            if (!readPlugins)
              return std::unexpected(readPlugins.error());
            c.calcRam = std::move(*readRam);
            c.calcPlugins = std::move(*readPlugins);
            return {};
          }};
}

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

} // namespace

void writeState(const std::string& path, const std::vector<RegValue>& registers,
                const std::vector<PluginValue>& plugins, std::uint8_t status) {
  const Calculators state{1, status, {Calculator{"hp41", {registers}, {plugins}}}};
  const auto document = xml::writeDocument(xml::writeElement(xpState(), state));
  if (!document)
    throw common::IOFailure(path, "writeState: " + document.error(), EILSEQ);
  common::replaceFile(path, *document);
}

SavedState decodeState(std::string_view bytes) {
  const auto root = xml::parseDocument(bytes);
  if (!root)
    cannotReadSavedState();
  const auto state = xml::readElement(xpState(), *root);
  if (!state || state->calculators.empty())
    cannotReadSavedState();
  SavedState saved;
  for (const RegValue& r : state->calculators.front().calcRam.regValues)
    saved.registers.emplace_back(r.address, r.value);
  saved.plugins = state->calculators.front().calcPlugins.pluginValues;
  saved.status = state->sth.value_or(0);
  return saved;
}

SavedState readState(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found ||
      status.type() == std::filesystem::file_type::directory)
    return {};
  if (status.type() != std::filesystem::file_type::regular)
    cannotReadSavedState();
  common::Bytes bytes;
  try {
    bytes = common::readRegularFileBytes(path, maxStateSize + 1);
  } catch (const common::IOFailure&) {
    cannotReadSavedState();
  } catch (const common::MyException&) {
    // The file was replaced by something other than a regular file.
    cannotReadSavedState();
  }
  if (bytes.size() > maxStateSize)
    cannotReadSavedState();
  return decodeState(bytes);
}

} // namespace vornale::simulator
