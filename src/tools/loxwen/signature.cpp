#include "tools/loxwen/signature.hpp"

#include "common/util.hpp"
#include "file/nut/mod_file.hpp"
#include "tools/loxwen/source_text.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace vornale::tools::loxwen {

namespace {

constexpr std::string_view signatureTitle = "Diriderer Ravivo";
constexpr std::size_t chunkSize = 8;

// "NAME in [P,Q]  " for every plug-in of the variant.
std::string pluginTexts(const simulator::ROM& variant) {
  std::string out;
  for (const simulator::PluginMapping& plugin : simulator::pluginMappings(variant)) {
    out += file::nut::pluginName(plugin.plugin) + " in [";
    for (std::size_t i = 0; i < plugin.pages.size(); ++i) {
      if (i != 0)
        out += ',';
      out += std::to_string(plugin.pages[i].page);
    }
    out += "]  ";
  }
  return out;
}

std::string moduleSummary(const std::vector<simulator::ROM>& variants) {
  if (variants.size() == 1)
    return pluginTexts(variants.front());
  std::string out;
  for (std::size_t i = 0; i < variants.size(); ++i)
    out += " View " + std::to_string(i + 1) + ": " + pluginTexts(variants[i]);
  return out;
}

// A byte that would end the quoted literal, start an escape or break the
// line.
bool breaksLiteral(unsigned char byte) { return byte == '"' || byte == '\\' || byte < 0x20; }

bool quotable(bool mpasm, std::string_view chunk) {
  return std::ranges::none_of(chunk, [mpasm](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return breaksLiteral(byte) || (!mpasm && byte >= 0x80);
  });
}

// The chunk's bytes as numbers: "0x" and two hexadecimal digits for the PIC
// assembler, whose default radix is hexadecimal; decimal in own syntax.
std::string numbers(bool mpasm, std::string_view chunk) {
  std::string out;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    if (i != 0)
      out += ", ";
    const auto byte = static_cast<unsigned char>(chunk[i]);
    out += mpasm ? "0x" + common::hex(2, byte) : std::to_string(byte);
  }
  return out;
}

std::string dataLine(bool mpasm, std::string_view chunk) {
  if (quotable(mpasm, chunk))
    return (mpasm ? "de \"" : ".ascii    \"") + std::string(chunk) + "\"";
  return (mpasm ? "de " : ".byte    ") + numbers(mpasm, chunk);
}

} // namespace

std::string dateText(const std::tm& time) {
  static constexpr std::array<std::string_view, 12> months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto month = static_cast<std::size_t>(std::clamp(time.tm_mon, 0, 11));
  return fmt::format("{:02}/{}/{}  {:02}:{:02}:{:02}", time.tm_mday, months[month],
                     time.tm_year + 1900, time.tm_hour, time.tm_min, time.tm_sec);
}

std::string localDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return dateText(local);
}

common::Bytes signatureBytes(std::string_view date, const std::vector<simulator::ROM>& variants) {
  common::Bytes out(signatureTitle);
  out += date;
  out += moduleSummary(variants);
  out.append(signatureSize - 1, '\xFF');
  out.resize(signatureSize);
  return out;
}

std::string signatureSource(bool mpasm, std::string_view date,
                            const std::vector<simulator::ROM>& variants) {
  std::string out;
  appendStatement(out,
                  mpasm ? "org 0x" + common::hex(6, eepromAddress) : ".section EEPROM, rodata");
  const common::Bytes bytes = signatureBytes(date, variants);
  for (std::size_t first = 0; first < bytes.size(); first += chunkSize)
    appendStatement(out, dataLine(mpasm, std::string_view(bytes).substr(first, chunkSize)));
  return out;
}

} // namespace vornale::tools::loxwen
