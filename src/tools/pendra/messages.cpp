#include "tools/pendra/messages.hpp"

#include "common/exception.hpp"
#include "file/nut/mod_file.hpp"

#include <algorithm>
#include <cctype>

namespace vornale::tools::pendra {

namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      out += separator;
    out += parts[i];
  }
  return out;
}

} // namespace

std::string baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string fileExtension(std::string_view path) {
  const std::string base = baseName(path);
  const auto dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : base.substr(dot);
}

std::string dropExtension(std::string_view path) {
  return std::string(path.substr(0, path.size() - fileExtension(path).size()));
}

std::pair<std::vector<std::string>, std::vector<std::string>>
partitionByExtension(std::string_view extension, const std::vector<std::string>& paths) {
  const std::string wanted = lowerCase(extension);
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (const std::string& path : paths)
    (lowerCase(fileExtension(path)) == wanted ? out.first : out.second).push_back(path);
  return out;
}

std::string usageText() {
  std::string out = "either give a single ";
  out += mod1Ext;
  out += " file for exporting meta data, or provide a ";
  out += file::nut::modDescExt;
  out += " module description together with ";
  out += romExt;
  out += " files to put together a module";
  return out;
}

void usageError() { common::fatalError(std::nullopt, usageText()); }

void fatalMessage(std::string message) { common::fatalError(std::nullopt, std::move(message)); }

void fatalMessageLines(const std::vector<std::string>& messages) {
  fatalMessage(joined(messages, "\n"));
}

void extraFilesError(const std::vector<std::string>& leftovers) {
  fatalMessage("unexpected extra files: " + joined(leftovers, " "));
}

void pageCountMismatch(std::size_t pageEntries, std::size_t romFiles) {
  fatalMessage("module wants " + std::to_string(pageEntries) + ", but you specified " +
               std::to_string(romFiles) + " " + std::string(romExt) + " files");
}

void differingOutputsError(const std::vector<DifferingOutput>& outputs) {
  std::vector<std::string> lines;
  for (const DifferingOutput& output : outputs)
    lines.push_back("output file `" + output.path +
                    "' would overwrite a different file of that name: " + output.remedy);
  fatalMessageLines(lines);
}

} // namespace vornale::tools::pendra
