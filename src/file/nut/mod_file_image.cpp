#include "file/nut/mod_file.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"

#include <algorithm>

namespace vornale::file::nut {

PageImage decodeImage(std::string_view bytes) {
  if (bytes.size() % 5 != 0)
    common::internalError("decodeImage: " + std::to_string(bytes.size()) +
                          " bytes are no whole groups of five");
  PageImage out;
  out.reserve(bytes.size() / 5 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 5) {
    std::uint64_t group = 0;
    for (std::size_t k = 0; k < 5; ++k)
      group |= std::uint64_t{static_cast<unsigned char>(bytes[i + k])} << (8 * k);
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(static_cast<std::uint16_t>((group >> (10 * k)) & 0x3FF));
  }
  return out;
}

common::Bytes encodeMOD1(const PageImage& image) {
  if (image.size() % 4 != 0)
    common::internalError("encodeMOD1: " + std::to_string(image.size()) +
                          " words are no whole groups of four");
  common::Bytes out;
  out.reserve(image.size() / 4 * 5);
  for (std::size_t i = 0; i < image.size(); i += 4) {
    std::uint64_t group = 0;
    for (std::size_t k = 0; k < 4; ++k)
      group |= std::uint64_t{image[i + k] & 0x3FFu} << (10 * k);
    for (std::size_t k = 0; k < 5; ++k)
      out += static_cast<char>((group >> (8 * k)) & 0xFF);
  }
  return out;
}

std::optional<std::string> widerWord(const PageImage& image) {
  const auto wide = std::ranges::find_if(image, [](std::uint16_t w) { return w > 0x3FF; });
  if (wide == image.end())
    return std::nullopt;
  return "word " + std::to_string(wide - image.begin()) + " (0x" + common::hex(3, *wide) +
         ") is wider than 10 bits";
}

common::Bytes encodeMOD2(const PageImage& image) {
  common::Bytes out;
  out.reserve(image.size() * 2);
  for (std::uint16_t w : image) {
    out += static_cast<char>(w >> 8);
    out += static_cast<char>(w & 0xFF);
  }
  return out;
}

PageImage decodeMOD2(std::string_view bytes) {
  PageImage out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                             static_cast<unsigned char>(bytes[i + 1])));
  return out;
}

PageEntry pageEntry(const Page& page, Hardware hardware) {
  return PageEntry{page.pageIndex, page.pageImage,
                   PageMetaData{page.ram, page.fat, page.writeProtect, hardware}};
}

PageGroupEntry mkImage(const std::vector<Page>& pages, Hardware hardware) {
  if (pages.empty())
    common::internalError("mkImage: no pages at the page position");
  if (pages.size() == 1)
    return {pages.front().page, SingleImage{pageEntry(pages.front(), hardware)}};
  BankedImage banked;
  for (const Page& p : pages)
    banked.banks.insert_or_assign(p.bank, pageEntry(p, hardware));
  return {pages.front().page, std::move(banked)};
}

} // namespace vornale::file::nut
