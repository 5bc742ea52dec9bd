#include "file/nut/mod_file.hpp"

#include "common/file_io.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"

#include <map>

namespace vornale::file::nut {

std::string romPageFileName(std::string_view pageName, std::string_view extension) {
  std::string name = common::makeValidFilename(common::wellFormedUtf8(pageName));
  // Control bytes would make a name that shells and terminals show wrongly.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '_';
  if (const auto dot = name.rfind('.'); dot != std::string::npos)
    name.erase(dot);
  if (!extension.empty() && extension.front() != '.')
    name += '.';
  name += extension;
  return name;
}

common::Bytes romPageBytes(const Page& page) { return encodeMOD2(page.pageImage); }

std::expected<std::vector<std::string>, std::string>
romPageFileNames(std::string_view extension, const ModFile& module,
                 const std::vector<std::string>& inputs) {
  std::vector<std::string> names;
  std::map<std::string, std::size_t> owners;
  const auto label = [&](std::size_t i) {
    return "page " + std::to_string(i + 1) + " (" + shownText(module.pages[i].pageName) + ")";
  };
  for (std::size_t i = 0; i < module.pages.size(); ++i) {
    std::string name = romPageFileName(module.pages[i].pageName, extension);
    if (romPageFileName(module.pages[i].pageName, "").empty())
      return std::unexpected(label(i) + " gives no name for its ROM page file");
    if (const auto [at, fresh] = owners.emplace(name, i); !fresh)
      return std::unexpected(label(at->second) + " and " + label(i) +
                             " both give the ROM page file " + name);
    for (const std::string& input : inputs)
      if (input == name || common::sameFile(input, name))
        return std::unexpected("the ROM page file " + name + " of " + label(i) +
                               " would replace the input " + input);
    names.push_back(std::move(name));
  }
  return names;
}

std::expected<std::vector<std::string>, std::string>
writeROMPages(common::StagedFiles& outputs, std::string_view extension, const ModFile& module,
              const std::vector<std::string>& inputs) {
  // Every name is known and checked before the first file is staged.
  auto names = romPageFileNames(extension, module, inputs);
  if (!names)
    return names;
  for (std::size_t i = 0; i < names->size(); ++i)
    outputs.stage((*names)[i], romPageBytes(module.pages[i]));
  return names;
}

} // namespace vornale::file::nut
