#include "tools/pendra/rom_page_files.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"

namespace vornale::tools::pendra {

std::expected<file::nut::PageImage, std::string> getROMPage(std::string_view bytes) {
  file::nut::PageImage words;
  words.reserve(file::nut::pageWords);
  for (std::size_t k = 0; k < file::nut::pageWords; ++k) {
    if (bytes.size() < 2 * k + 2)
      return std::unexpected("offset " + std::to_string(2 * k) + ": not enough bytes");
    const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * k]) << 8 |
                                                 static_cast<unsigned char>(bytes[2 * k + 1]));
    words.push_back(word);
  }
  if (bytes.size() > romPageFileSize)
    return std::unexpected("offset " + std::to_string(romPageFileSize) +
                           ": more bytes than one ROM page");
  return words;
}

std::vector<NumberedPage> readROMPages(const std::string& first,
                                       const std::vector<std::string>& rest,
                                       std::int64_t firstNumber) {
  std::vector<std::string> paths{first};
  paths.insert(paths.end(), rest.begin(), rest.end());
  std::vector<std::string> contents;
  for (const std::string& path : paths)
    contents.push_back(common::readRegularFileBytes(path, romPageFileSize + 1));
  std::vector<NumberedPage> out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto page = getROMPage(contents[i]);
    if (!page)
      common::fatalError(std::nullopt, paths[i] + ": " + page.error());
    out.emplace_back(firstNumber + static_cast<std::int64_t>(i), std::move(*page));
  }
  return out;
}

} // namespace vornale::tools::pendra
