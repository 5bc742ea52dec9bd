#pragma once
// A module file for the tests of module insertion: one page at a fixed ROM
// page whose first word is 0x155.

#include "common/bytes.hpp"
#include "file/nut/mod_file.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::target::nut::testing {

inline common::Bytes onePageModule(std::string title, std::int64_t page,
                                   file::nut::Hardware hardware, std::uint64_t xmemModules = 0) {
  file::nut::ModFile m;
  m.fileformat = "MOD1";
  m.title = std::move(title);
  m.customHeader = file::nut::emptyCustom();
  m.category = file::nut::Category::CT_APP_PAC;
  m.hardware = hardware;
  m.xmemModules = xmemModules;
  m.numPages = 1;
  file::nut::PageImage image(4096, 0);
  image[0] = 0x155;
  m.pages = {file::nut::Page{"T", "", page, 0, 1, 0, false, false, false, image, 0,
                             file::nut::emptyCustom()}};
  return file::nut::encodeModuleBytes(std::nullopt, m).value();
}

} // namespace vornale::debugger::target::nut::testing
