#include "file/nut/mod_file.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace vornale::file::nut {

using common::overloaded;

std::size_t imagePageCount(const Image& image) {
  return std::visit(overloaded{
                        [](const SingleImage&) -> std::size_t { return 1; },
                        [](const BankedImage& b) { return b.banks.size(); },
                    },
                    image);
}

const ModFile& modfile(const Plugin& plugin) {
  return std::visit([](const auto& p) -> const ModFile& { return p.module; }, plugin);
}

const PageGroups& pluginPageGroups(const Plugin& plugin) {
  static const PageGroups none;
  return std::visit(overloaded{
                        [](const XMemoryModule&) -> const PageGroups& { return none; },
                        [](const auto& p) -> const PageGroups& { return p.pageGroups; },
                    },
                    plugin);
}

bool removablePlugin(const Plugin& plugin) { return !std::holds_alternative<Mainframe>(plugin); }

std::vector<std::string> pageNames(const ModFile& module) {
  std::vector<std::string> out;
  out.reserve(module.pages.size());
  for (const Page& p : module.pages)
    out.push_back(p.pageName);
  return out;
}

std::string pluginText(const Plugin& plugin) {
  if (std::holds_alternative<Mainframe>(plugin))
    return "Mainframe";
  return shownText(modfile(plugin).title);
}

std::string pluginName(const Plugin& plugin) {
  if (std::holds_alternative<Mainframe>(plugin))
    return "Mainframe";
  return common::wellFormedUtf8(modfile(plugin).title);
}

void showsPrec(std::string& out, int, const Plugin& plugin) { out += pluginText(plugin); }

const common::Bytes& emptyCustom() {
  static const common::Bytes zeros(customSize, '\0');
  return zeros;
}

std::string decodeField(std::string_view field) {
  return std::string(field.substr(0, field.find('\0')));
}

std::string shownText(std::string_view text) {
  return common::readableText(common::wellFormedUtf8(text), common::isPrintable);
}

common::Bytes encodeField(std::string_view content, std::size_t width) {
  std::size_t kept = content.size();
  if (kept > width) {
    kept = width;
    // The first byte cut off continues a character: leave that character
    // out whole rather than write its leading bytes alone.
    while (kept > 0 && (static_cast<unsigned char>(content[kept]) & 0xC0) == 0x80)
      --kept;
  }
  common::Bytes out(content.substr(0, kept));
  out.resize(width, '\0');
  return out;
}

} // namespace vornale::file::nut
