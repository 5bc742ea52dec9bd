/*
 * Compares the page and bank a memory was linked for with those the module description gives it.
 * The linked place comes from the start address and the bank; when both places agree there is no
 * message. Otherwise the text is put together from the two places and, where one applies, a
 * reason.
 */
#include "linker/nut/page_population.hpp"

#include "object/nut/packed_address.hpp"

namespace vornale::translator::linker {

std::optional<PagePlaceMessage>
absolutePagePlace(const std::string& descriptionPath, std::size_t number,
                  const file::nut::Page& page, const std::map<std::string, std::int64_t>& pageBanks,
                  const std::string& name, std::pair<std::uint64_t, std::uint64_t> range,
                  std::optional<std::int64_t> bank) {
  // The division drops the offset within the page: 0x8000 / 4096 is page 8.
  const std::int64_t linkedPage = static_cast<std::int64_t>(range.first / file::nut::pageWords);
  const std::int64_t linkedBank = bank.value_or(0);
  const auto banked = pageBanks.find(page.pageName);
  // A banked page needs its exact bank, so a memory without a bank (0) does not match bank 1. A
  // page without banks accepts 0 or 1.
  const bool bankAgrees =
      banked != pageBanks.end() ? linkedBank == banked->second : linkedBank == 0 || linkedBank == 1;
  const bool fixedPage = page.page >= 0 && page.page <= file::nut::lastCalculatorPage;
  if (bankAgrees && fixedPage && page.page == linkedPage)
    return std::nullopt;
  std::string placedAt = "page " + file::nut::pagePositionText(page.page);
  // Stays empty when only the page number differs, since the two places already tell the reason.
  std::string why;
  if (banked != pageBanks.end()) {
    placedAt += fmt::format(" bank {}", banked->second);
    if (banked->second > target::nut::highestPackedBank)
      why = fmt::format(": the executable's addresses hold banks 0 to {}",
                        target::nut::highestPackedBank);
  } else if (!bankAgrees) {
    why = ", which has no banks";
  }
  // A position code with the bank agreeing: the module's reader may still
  // choose the page of the addresses.
  const bool refused = !bankAgrees || fixedPage;
  if (!refused)
    why = fmt::format(": the module works only when loaded at page {}", linkedPage);
  std::string linkedFor = fmt::format("page {}", linkedPage);
  if (linkedBank != 0)
    linkedFor += fmt::format(" bank {}", linkedBank);
  return PagePlaceMessage{
      refused,
      fmt::format("{}memory '{}' at {:04x}-{:04x} is linked for {}, but {} puts page {} "
                  "({}) at {}{}",
                  refused ? "" : "warning: ", name, range.first, range.second, linkedFor,
                  descriptionPath, number, file::nut::shownText(page.pageName), placedAt, why)};
}

} // namespace vornale::translator::linker
