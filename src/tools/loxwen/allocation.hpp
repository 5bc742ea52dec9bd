#pragma once
// Page allocation of a Ravivo board: which board page holds each distinct
// ROM page image of the loaded modules, and which mapping byte every
// calculator page and bank gets. Board pages are handed out from 0 in order
// of first use, each distinct image once; HEPAX pages are allocated in a
// first pass, so that they take the lowest board pages, and are mapped
// like every other page. (The driver refuses RAM pages: a board holds ROM
// pages only.)

#include "file/nut/mod_file.hpp"
#include "simulator/rom.hpp"
#include "translator/target/nut/ravivo/module.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vornale::tools::loxwen {

using translator::target::nut::ravivo::RavivoModule;

// (calculator page 0 to 15, bank 1 to 4), ordered by page, then bank.
using MappingKey = std::pair<std::int64_t, std::int64_t>;
// The mapping byte of a calculator page and bank: the high byte of the
// address of its board page's block of low bits.
using PageMap = std::map<MappingKey, std::uint16_t>;
// A page image as its words in address order.
using ImageKey = std::vector<std::uint16_t>;
// Every distinct image held by the board and its board page; its values are
// exactly 0 to size - 1.
using ImageMap = std::map<ImageKey, std::uint16_t>;

// The fixed parameters of one allocation pass.
struct AllocContext {
  std::function<bool(const file::nut::PageMetaData&)> pageFilter;
  bool writesMapping;
};

// Pass 1: the pages of HEPAX modules, whose mapping goes into the
// mapping source of pass 2.
const AllocContext& hepaxPass();
// Pass 2: every other page; its calls write the mapping sources.
const AllocContext& mappedPass();

// A board page filled by an allocation: its number and its image's words.
struct BoardPage {
  std::uint16_t boardPage;
  ImageKey words;

  friend bool operator==(const BoardPage&, const BoardPage&) = default;
};

struct VariantAllocation {
  PageMap pageMap;
  ImageMap imageMap;
  // The board pages this allocation filled, in the order it filled them.
  std::vector<BoardPage> newPages;
};

// The mapping byte of a board page: lowerBitsAddress(page) >> 8.
std::uint16_t mappingValue(const RavivoModule& board, std::uint16_t boardPage);

// Allocates the pages of one variant that the context selects, starting from
// the images the board already holds. A new image that finds no free board
// page is the fatal error "trying to load too many module pages, BOARD
// supports up to N ROM pages".
VariantAllocation allocateVariant(const RavivoModule& board, const AllocContext& context,
                                  const simulator::ROM& variant, const ImageMap& images);

// One call of the run's allocation.
struct AllocationStep {
  // True for the calls of the second pass, whose page maps are written;
  // they hold the variant's HEPAX pages too.
  bool writesMapping;
  // The variant's number, counted from 1 in each pass.
  std::size_t variant;
  PageMap pageMap;
  std::vector<BoardPage> newPages;
};

struct RunAllocation {
  // The first pass over every variant, then the second, each in variant
  // order.
  std::vector<AllocationStep> steps;
  // The number of board pages in use after the last call.
  std::size_t pagesInUse;
};

// The run's allocation: both passes over the variants, in variant order,
// with the image map carried from call to call.
RunAllocation allocateRun(const RavivoModule& board, const std::vector<simulator::ROM>& variants);

} // namespace vornale::tools::loxwen
