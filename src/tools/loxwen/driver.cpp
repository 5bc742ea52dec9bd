#include "tools/loxwen/driver.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "common/top_level.hpp"
#include "common/unicode.hpp"
#include "file/nut/mod_file.hpp"
#include "tools/loxwen/allocation.hpp"
#include "tools/loxwen/mapping.hpp"
#include "tools/loxwen/page_image.hpp"
#include "tools/loxwen/report.hpp"
#include "tools/loxwen/signature.hpp"
#include "tools/loxwen/single_source.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace vornale::tools::loxwen {

using translator::target::nut::NutOptions;
using translator::target::nut::ravivo::ravivoModules;

namespace {

// Page image sources are named for the pages 0 to 11 of the largest board.
constexpr std::uint16_t romimgNames = 12;

constexpr std::string_view defaultSignature = "sgnature.asm";
constexpr std::string_view defaultSingleSource = "images.s";

bool isSplit(const std::string& argument) { return common::toLowerText(argument) == "split"; }

// The text from the last dot of the file name on.
std::string extension(const std::string& argument) {
  const std::size_t name = argument.rfind('/');
  const std::size_t dot = argument.rfind('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name))
    return {};
  return argument.substr(dot);
}

std::string signaturePath(const NutOptions& options) {
  return options._optSignature.value_or(std::string(defaultSignature));
}

std::string singleSourcePath(const NutOptions& options) {
  return options._optOutputFile.value_or(std::string(defaultSingleSource));
}

// Every board source of separate mode, written or left out by the board:
// the mapping sources and the page image sources of pages 0 to 11.
std::vector<std::string> boardSourceNames(bool lowercase) {
  std::vector<std::string> out{"mapping.asm", "mapping1.asm", "mapping2.asm"};
  for (std::uint16_t p = 0; p < romimgNames; ++p)
    out.push_back(romimgFileName(lowercase, p));
  return out;
}

// The user's output paths may name no module file of the run and, in
// separate mode, no board source.
void refuseClashingOutputs(const NutOptions& options, const std::vector<std::string>& arguments) {
  std::vector<std::string> inputs;
  for (const std::string& argument : arguments)
    if (!isSplit(argument))
      inputs.push_back(argument);
  if (!options._optMpasmx) {
    common::refuseOutputsNamingInputs({singleSourcePath(options)}, inputs);
    return;
  }
  common::refuseOutputsNamingInputs({signaturePath(options)}, inputs);
  common::refuseOutputNamingOutputs(signaturePath(options),
                                    boardSourceNames(options._optLowercase));
}

// The pages below the start page stay free: a page that the module fixes
// there is refused, not placed.
void refuseFixedPagesBelow(std::int64_t startPage, const file::nut::Plugin& plugin) {
  for (const file::nut::PageGroup& group : file::nut::pluginPageGroups(plugin))
    for (const auto& [page, image] : group)
      if (page >= 0 && page < startPage)
        common::fatalError(std::nullopt,
                           fmt::format("cannot load plugin module: {}: its page {} is fixed "
                                       "below the start page {}",
                                       file::nut::pluginText(plugin), page, startPage));
}

// The processor switches banks 1 to 4, and a board keeps four mapping bytes
// a page: a banked page's other banks have no mapping to go to.
constexpr std::int64_t lastMappedBank = 4;

void refuseUnmappedBanks(const std::string& path, const file::nut::Plugin& plugin) {
  const file::nut::ModFile& module = file::nut::modfile(plugin);
  for (const file::nut::PageGroup& group : file::nut::pluginPageGroups(plugin))
    for (const auto& [page, image] : group) {
      const auto* banked = std::get_if<file::nut::BankedImage>(&image);
      if (!banked)
        continue;
      for (const auto& [bank, entry] : banked->banks)
        if (bank < simulator::defaultBank || bank > lastMappedBank)
          common::fatalError(
              std::nullopt,
              fmt::format(
                  "{}: page {} ({}) is bank {}; a board maps banks {} to {}", path, entry.pageIndex,
                  file::nut::shownText(
                      module.pages.at(static_cast<std::size_t>(entry.pageIndex - 1)).pageName),
                  bank, simulator::defaultBank, lastMappedBank));
    }
}

// A board holds its page images in the PIC's program memory and shows
// them read-only: a RAM page would be a page the calculator cannot write.
void refuseRamPages(const std::string& path, const file::nut::Plugin& plugin) {
  const std::vector<file::nut::Page>& pages = file::nut::modfile(plugin).pages;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i].ram)
      common::fatalError(std::nullopt,
                         fmt::format("{}: page {} ({}) is RAM; a board holds ROM pages only", path,
                                     i + 1, file::nut::shownText(pages[i].pageName)));
}

// A Nut ROM word has 10 bits, and so does a board's: a MOD2 module keeps
// 16, and a wider word would lose its high bits on the board.
void refuseWiderWords(const std::string& path, const file::nut::Plugin& plugin) {
  if (const std::optional<std::string> wide = file::nut::widerWordPage(file::nut::modfile(plugin)))
    common::fatalError(std::nullopt, path + ": " + *wide);
}

simulator::ROM loadModule(const NutOptions& options, const std::string& path,
                          const simulator::ROM& variant) {
  if (common::toLowerText(extension(path)) != ".mod")
    common::fatalError(std::nullopt, "expecting module files as input: " + path);
  const std::expected<file::nut::Plugin, std::string> plugin = file::nut::loadModuleFile(path);
  if (!plugin)
    common::fatalError(std::nullopt, plugin.error());
  refuseFixedPagesBelow(options._optStartPage, *plugin);
  refuseUnmappedBanks(path, *plugin);
  refuseRamPages(path, *plugin);
  refuseWiderWords(path, *plugin);
  // Each page that the module leaves open goes onto the first free page at
  // or above the start page.
  auto inserted = simulator::insertModule(file::nut::insertPlugin, *plugin, {},
                                          options._optLockPages, options._optStartPage, variant);
  if (!inserted)
    common::fatalError(std::nullopt, inserted.error());
  return std::move(inserted->second);
}

// Stages the board's sources, to be committed together. In separate mode
// the page image sources of pages the board does not have are stale (a
// board with more pages wrote them) and go in the same commit.
void stageFiles(common::StagedFiles& staged, const NutOptions& options, std::uint16_t pageCount,
                const BoardFiles& files) {
  for (const BoardFile& file : files.files)
    staged.stage(file.path, file.text);
  if (options._optMpasmx)
    for (std::uint16_t p = pageCount; p < romimgNames; ++p)
      staged.stageRemoval(romimgFileName(options._optLowercase, p));
}

} // namespace

const RavivoModule& boardOf(const NutOptions& options) {
  static const std::map<common::options::Ravivo, const RavivoModule*> boards = [] {
    std::map<common::options::Ravivo, const RavivoModule*> out;
    for (const RavivoModule& board : ravivoModules())
      out.emplace(board.variant, &board);
    return out;
  }();
  return *boards.at(options._optRavivoModule);
}

std::vector<simulator::ROM> loadVariants(const RavivoModule& board, const NutOptions& options,
                                         const std::vector<std::string>& arguments) {
  std::vector<simulator::ROM> variants;
  simulator::ROM current = simulator::newROM();
  for (const std::string& argument : arguments) {
    if (!isSplit(argument)) {
      current = loadModule(options, argument, current);
      continue;
    }
    variants.push_back(std::move(current));
    if (std::cmp_greater_equal(variants.size(), board.variantCount))
      common::fatalError(std::nullopt,
                         board.variantCount == 1
                             ? "selected ravivo variant does not allow multiple variants, remove "
                               "'--' or change ravivo variant"
                             : "too many '--' delimiters given");
    current = simulator::newROM();
  }
  variants.push_back(std::move(current));
  return variants;
}

BoardFiles separateSources(const RavivoModule& board, bool lowercase,
                           const std::string& signaturePath, std::string_view date,
                           const std::vector<simulator::ROM>& variants) {
  const RunAllocation run = allocateRun(board, variants);
  BoardFiles out{{}, run.pagesInUse};
  for (const AllocationStep& step : run.steps) {
    for (const BoardPage& page : step.newPages)
      out.files.push_back({romimgFileName(lowercase, page.boardPage),
                           pageImageSource(true, board.upperBitsAddress, board.lowerBitsAddress,
                                           page.boardPage, page.words)});
    if (step.writesMapping)
      for (const std::string& name : mappingFileNames(board, variants.size(), step.variant))
        out.files.push_back({name, mappingGroups(true, step.pageMap)});
  }
  for (std::size_t p = run.pagesInUse; p < board.pageCount; ++p)
    out.files.push_back({romimgFileName(lowercase, static_cast<std::uint16_t>(p)), {}});
  out.files.push_back({signaturePath, signatureSource(true, date, variants)});
  return out;
}

int runLoxwen(const NutOptions& options, const std::vector<std::string>& arguments) {
  const RavivoModule& board = boardOf(options);
  refuseClashingOutputs(options, arguments);
  const std::vector<simulator::ROM> variants = loadVariants(board, options, arguments);
  const std::string date = localDateText();
  const BoardFiles files =
      options._optMpasmx
          ? separateSources(board, options._optLowercase, signaturePath(options), date, variants)
          : singleSource(board, singleSourcePath(options), date, variants);
  // A board source that links to another would leave only the one written
  // last.
  std::vector<std::string> written;
  for (const BoardFile& file : files.files)
    written.push_back(file.path);
  common::refuseOutputsNamingOneFile(written);
  common::StagedFiles staged;
  stageFiles(staged, options, board.pageCount, files);
  // The report goes out before the commit: a report that cannot be written
  // fails the run while every file is as it was.
  std::cout << allocationReport(board.pageCount, files.pagesInUse, variants) << std::flush;
  if (!std::cout)
    throw common::IOFailure("<stdout>", "hPutStr", errno != 0 ? errno : EIO);
  staged.commit();
  return 0;
}

} // namespace vornale::tools::loxwen
