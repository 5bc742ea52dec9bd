#pragma once
// ROM models for the board tool's tests: modules attached directly, with
// pages made of one repeated word so that equal fills mean equal images.

#include "file/nut/mod_file.hpp"
#include "simulator/rom.hpp"
#include "translator/target/nut/ravivo/module.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::tools::loxwen::test_support {

using file::nut::Hardware;
using file::nut::PageMetaData;
using simulator::newROM;
using simulator::ROM;
using simulator::RomImage;
using simulator::RomPages;

inline const PageMetaData plainPage{};
inline const PageMetaData hepaxPage{false, false, false, Hardware::HW_HEPAX};

inline const translator::target::nut::ravivo::RavivoModule& ravivo41() {
  return translator::target::nut::ravivo::ravivoModules()[0];
}
inline const translator::target::nut::ravivo::RavivoModule& ravivoD() {
  return translator::target::nut::ravivo::ravivoModules()[1];
}

inline RomImage filled(std::uint16_t word) {
  RomImage image;
  image.fill(word);
  return image;
}

// A page without banks.
inline RomPages unbanked(std::uint16_t word, const PageMetaData& metaData = plainPage) {
  return RomPages{
      filled(word), simulator::defaultBank, {}, {{simulator::defaultBank, metaData}}, {}};
}

// A banked page of (bank, word) images, all with the same metadata; it need
// not have bank 1.
inline RomPages banked(const std::vector<std::pair<std::int64_t, std::uint16_t>>& banks,
                       const PageMetaData& metaData = plainPage) {
  RomPages page;
  for (const auto& [bank, word] : banks) {
    page.bankedPages.emplace(bank, std::make_shared<const RomImage>(filled(word)));
    page.pageMetaData.emplace(bank, metaData);
  }
  page.activePage = banks.front().first;
  page.romPage = *page.bankedPages.at(page.activePage);
  return page;
}

inline file::nut::Plugin port(std::string title) {
  file::nut::ModFile module;
  module.title = std::move(title);
  return file::nut::PortModule{{}, std::move(module)};
}

// The plug-in attached in front of the others, on the given calculator
// pages, as the ROM model attaches a module loaded after them.
inline ROM attach(ROM rom, const file::nut::Plugin& plugin,
                  const std::vector<std::pair<std::int64_t, RomPages>>& pages) {
  simulator::AttachedPlugin attached{plugin, {}, {}};
  for (const auto& [p, content] : pages) {
    rom._rompages[static_cast<std::size_t>(p)] = std::make_shared<const RomPages>(content);
    attached._attachedPages.push_back(p);
  }
  rom._attachedPlugins.insert(rom._attachedPlugins.begin(), attached);
  return rom;
}

inline ROM attach(ROM rom, const std::string& title,
                  const std::vector<std::pair<std::int64_t, RomPages>>& pages) {
  return attach(std::move(rom), port(title), pages);
}

} // namespace vornale::tools::loxwen::test_support
