// The XROM export file: the XML form of an export description.

#include "translator/target/nut/rpn/xrom.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/string_literal.hpp"
#include "common/util.hpp"
#include "platform/xml/mapping.hpp"
#include "translator/target/nut/char.hpp"

#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

namespace vornale::translator::target::nut::rpn {

namespace {

namespace xml = platform::xml;

// Far above the export of any module; a larger file is no description.
constexpr std::uintmax_t maxExportSize = 16 << 20;

// A number in plain decimal (a "-" only where T is signed), within T's range.
template <std::integral T> xml::ValueMapping<T> decimal() {
  return {[](T n) { return std::to_string(n); },
          [](std::string_view s) -> std::optional<T> {
            T n{};
            const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
            if (s.empty() || error != std::errc{} || end != s.data() + s.size())
              return std::nullopt;
            return n;
          }};
}

xml::ValueMapping<Language> language() {
  return {[](Language l) { return std::string(common::enumName(l)); },
          [](std::string_view s) -> std::optional<Language> {
            for (Language l : {Language::RPN, Language::MCODE})
              if (common::enumName(l) == s)
                return l;
            return std::nullopt;
          }};
}

struct Key {
  std::string label;
  Language kind = Language::RPN;
};

// An RPN label is held one character per calculator code; the file writes
// the calculator's own characters (Σ, ≠ ...) as themselves, the way the
// source names the label, and reads both those and the codes' characters
// (~ for Σ) that earlier files hold.
Key fileKey(const XROMKey& key) {
  return {key.second == Language::RPN ? char41NameToUnicode(key.first) : key.first, key.second};
}

XROMKey heldKey(Key&& key) {
  if (key.kind == Language::RPN)
    return {unicodeNameToChar41(key.label), key.kind};
  return {std::move(key.label), key.kind};
}

// A text as the file shows it: as it stands where XML carries it, else as
// the body of a text literal that writes each character XML cannot carry
// as its escape (\SOH, \65535) and every other as itself.
std::string fileText(const std::string& text) {
  return common::readableText(text, xml::carriesCharacter);
}

// A label that XML cannot carry as it stands (a calculator code 0 to 31 in
// an RPN label) as a text literal, in the form the summaries show it: an
// RPN label with the calculator's own characters as themselves.
std::string quotedLabel(const Key& key) {
  if (key.kind == Language::RPN)
    return quotedRpnName(unicodeNameToChar41(key.label));
  std::string out;
  common::showStringLiteral(out, key.label);
  return out;
}

// A key gives its label in "Label" as it stands or, where XML cannot carry
// it, in "QuotedLabel" as a text literal; exactly one of them.
const xml::ElementMapping<Key>& xpKey() {
  static const xml::ElementMapping<Key> mapping = [] {
    xml::AttributeMapping<Key> label = xml::attribute("Label", &Key::label, xml::text(), false);
    label.written = [](const Key& key) { return xml::carriesText(key.label); };
    xml::AttributeMapping<Key> quoted{"QuotedLabel", false, quotedLabel,
                                      [](Key& key, std::string_view text) {
                                        auto literal = common::readStringLiteral(text);
                                        if (literal)
                                          key.label = std::move(*literal);
                                        return literal.has_value();
                                      },
                                      [](const Key& key) { return !xml::carriesText(key.label); }};
    return xml::ElementMapping<Key>{
        "Key",
        {std::move(label), std::move(quoted), xml::attribute("Kind", &Key::kind, language())},
        std::nullopt,
        true};
  }();
  return mapping;
}

bool givesOneLabel(const xml::Element& key) {
  return (xml::findAttribute(key, "Label") != nullptr) !=
         (xml::findAttribute(key, "QuotedLabel") != nullptr);
}

const xml::ElementMapping<PrimaryXROM>& xpEntry() {
  static const xml::ElementMapping<PrimaryXROM> mapping{
      "Entry",
      {xml::attribute("i", &PrimaryXROM::i, decimal<std::uint8_t>()),
       xml::attribute("j", &PrimaryXROM::j, decimal<std::uint8_t>())},
      std::nullopt,
      true};
  return mapping;
}

const xml::ElementMapping<SecondaryXROM>& xpSecondary() {
  static const xml::ElementMapping<SecondaryXROM> mapping{
      "Secondary",
      {xml::attribute("i", &SecondaryXROM::i, decimal<std::uint8_t>()),
       xml::attribute("j", &SecondaryXROM::j, decimal<std::uint8_t>()),
       xml::attribute("k", &SecondaryXROM::k, decimal<std::uint8_t>()),
       xml::attribute("idx", &SecondaryXROM::idx, decimal<std::uint16_t>()),
       xml::attribute("bank", &SecondaryXROM::bank, decimal<std::int64_t>())},
      std::nullopt,
      true};
  return mapping;
}

xml::Node valueElement(const XROMEntry& entry) {
  return std::visit(
      common::overloaded{
          [](const PrimaryXROM& e) { return xml::Node{xml::writeElement(xpEntry(), e)}; },
          [](const SecondaryXROM& e) { return xml::Node{xml::writeElement(xpSecondary(), e)}; },
          [](const XROMLocalEntry&) -> xml::Node {
            common::internalError("writeXROM: a local XROM entry has no file form");
          },
      },
      entry);
}

std::expected<XROMEntry, std::string> readValue(const xml::Element& element) {
  if (element.name == xpSecondary().name)
    return xml::readElement(xpSecondary(), element);
  return xml::readElement(xpEntry(), element);
}

// The entry pairs, one after the other; a later pair of the same key wins.
xml::ContentMapping<XROMDef> entryPairs() {
  return {
      [](const XROMDef& def) {
        std::vector<xml::Node> nodes;
        for (const auto& [key, value] : def.entries) {
          nodes.push_back(xml::Node{xml::writeElement(xpKey(), fileKey(key))});
          nodes.push_back(valueElement(value.second));
        }
        return nodes;
      },
      [](XROMDef& def, std::span<const xml::Node> nodes) -> std::expected<void, std::string> {
        for (std::size_t n = 0; n < nodes.size(); n += 2) {
          const auto* keyElement = std::get_if<xml::Element>(&nodes[n].content);
          if (!keyElement || n + 1 == nodes.size())
            return std::unexpected(std::string("an entry pair is incomplete"));
          const auto* valueElement = std::get_if<xml::Element>(&nodes[n + 1].content);
          if (!valueElement)
            return std::unexpected(std::string("an entry pair is incomplete"));
          if (!givesOneLabel(*keyElement))
            return std::unexpected(std::string("a key gives no label or two"));
          auto key = xml::readElement(xpKey(), *keyElement);
          if (!key)
            return std::unexpected(key.error());
          auto value = readValue(*valueElement);
          if (!value)
            return std::unexpected(value.error());
          def.entries.insert_or_assign(heldKey(std::move(*key)), XROMValue{0, std::move(*value)});
        }
        return {};
      }};
}

const xml::ElementMapping<XROMDef>& xpickleXROM() {
  static const xml::ElementMapping<XROMDef> mapping{
      "XROM",
      {xml::attribute("Title", &XROMDef::title,
                      xml::ValueMapping<std::string>{fileText, xml::text().read})},
      entryPairs(),
      true};
  return mapping;
}

// The directories a relative name was looked for in, in search order, so that
// a missing export file says where to put it; an absolute name is looked for
// only as written.
std::string searchedText(const std::vector<std::string>& dirs, std::string_view name) {
  if (name.starts_with('/') || dirs.empty())
    return "";
  std::string text = " (searched";
  for (std::size_t n = 0; n < dirs.size(); ++n)
    text += (n == 0 ? " " : ", ") + common::surround('"', dirs[n]);
  return text + ")";
}

std::unexpected<std::string> cannotWrite(const std::string& path, const std::string& why) {
  return std::unexpected("cannot write XROM export file " + common::surround('"', path) + ": " +
                         why);
}

} // namespace

std::expected<XROMDef, std::string> decodeXROM(std::string_view path, std::string_view contents) {
  const auto root = xml::parseDocument(contents);
  auto def = root ? xml::readElement(xpickleXROM(), *root) : std::unexpected(root.error());
  if (!def)
    return std::unexpected("cannot parse XROM export file " + common::surround('"', path));
  return def;
}

std::expected<XROMDef, std::string> readXROM(const std::vector<std::string>& dirs,
                                             std::string_view name) {
  const auto path = common::searchFile(dirs, name);
  if (!path)
    return std::unexpected("unable to read XROM export file description file " +
                           common::surround('"', name) + searchedText(dirs, name));
  std::error_code error;
  // Only a regular file of bounded size: a FIFO or device would block.
  const bool regular = std::filesystem::is_regular_file(*path, error) && !error;
  const std::uintmax_t size = regular ? std::filesystem::file_size(*path, error) : 0;
  try {
    if (regular && !error && size <= maxExportSize)
      return decodeXROM(*path, common::readFileBytes(*path));
  } catch (const common::IOFailure&) {
  }
  return std::unexpected("cannot parse XROM export file " + common::surround('"', *path));
}

std::expected<void, std::string> writeXROM(common::StagedFiles& outputs, const std::string& path,
                                           const XROMDef& def) {
  const auto document = xml::writeDocument(xml::writeElement(xpickleXROM(), def));
  if (!document)
    return cannotWrite(path, document.error());
  try {
    outputs.stage(path, *document);
  } catch (const common::IOFailure& e) {
    return cannotWrite(path, e.what());
  }
  return {};
}

std::expected<void, std::string> writeXROM(const std::string& path, const XROMDef& def) {
  common::StagedFiles outputs;
  auto written = writeXROM(outputs, path, def);
  if (!written)
    return written;
  try {
    outputs.commit();
  } catch (const common::IOFailure& e) {
    return cannotWrite(path, e.what());
  }
  return {};
}

} // namespace vornale::translator::target::nut::rpn
