/*
 * Answers word reads from a ROM value and builds updated copies of it for bank switches and
 * debugger stores. Both kinds of update end in withPage, which puts a new page record into one
 * copy's vector while other copies keep the old record. Bank switches get there through enablePage
 * and enable; stores go through storeWords, which gathers a page's changes in a PageStores first.
 * A banked page holds its active words twice, in romPage and in bankedPages, and an update must
 * keep the two equal, since fetchActive reads the first and fetchExplicit the image of a named
 * bank.
 */
#include "simulator/rom.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace vornale::simulator {

namespace {

using PagePtr = std::shared_ptr<const RomPages>;

// Two banks sharing one image are equal by pointer, which skips comparing 4096 words; the words
// are compared when the pointers differ.
bool sameImages(const std::map<std::int64_t, std::shared_ptr<const RomImage>>& a,
                const std::map<std::int64_t, std::shared_ptr<const RomImage>>& b) {
  return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
    return x.first == y.first && (x.second == y.second || *x.second == *y.second);
  });
}

// The pages switched by a bank-enable instruction on page p.
std::pair<std::uint64_t, std::uint64_t> enromPair(std::uint64_t p) {
  switch (p) {
  case 0:
  // Page 4 has no partner and is returned twice, which enrom recognises by the equal numbers and
  // switches once.
  case 1: return {0, 1};
  case 2: return {2, 3};
  case 3:
  case 5: return {3, 5};
  case 4: return {4, 4};
  // Clearing the low bit gives the even page of the pair: for page 13, 13 & 0xE is 12, so the pair
  // is 12 and 13; page 12 gives the same pair.
  default: return {p & 0xE, (p & 0xE) + 1};
  }
}

ROM withPage(ROM rom, std::uint64_t p, RomPages page) {
  // Called for its range check alone: the indexing on the next line does not check, so a page
  // number past the end has to stop here.
  romPageAt(rom, p);
  rom._rompages[p] = std::make_shared<const RomPages>(std::move(page));
  return rom;
}

ROM enablePage(std::int64_t bank, ROM rom, std::uint64_t p) {
  const RomPages& page = romPageAt(rom, p);
  // Returning early keeps the shared record in place, so a page that lacks the bank costs no copy.
  if (!isBanked(page) || !page.bankedPages.contains(bank))
    return rom;
  // page refers to the record, not to the vector's slot. Moving rom hands over the pointers and
  // leaves the record alive, so enable can still read it whichever argument is evaluated first.
  return withPage(std::move(rom), p, enable(bank, page));
}

// Where a debugger write of a code word lands: the page, the offset and the
// bank, when the page has that bank (a page without banks only bank 1).
struct WordPlace {
  std::uint64_t page;
  std::size_t offset;
  std::int64_t bank;
};

std::uint16_t codeWordAddress(const debugger::FullAddress& address) {
  return static_cast<std::uint16_t>(address._address._unAddress & 0xFFFF);
}

std::int64_t bankOrDefault(const debugger::FullAddress& address) {
  return address._bank ? address._bank->unBank : defaultBank;
}

// Where a word is stored; nothing for an address past the 16-bit code
// space, which would otherwise name a word at its low 16 bits.
std::optional<WordPlace> wordPlace(const ROM& rom, const debugger::FullAddress& address) {
  if (address._address._unAddress > 0xFFFF)
    return std::nullopt;
  const std::uint16_t a = codeWordAddress(address);
  // For example 0x5123 gives page 5 and offset 0x123.
  const WordPlace place{static_cast<std::uint64_t>(a >> 12), static_cast<std::size_t>(a & 0xFFF),
                        bankOrDefault(address)};
  const RomPages& page = romPageAt(rom, place.page);
  const bool exists =
      isBanked(page) ? page.bankedPages.contains(place.bank) : place.bank == defaultBank;
  if (!exists)
    return std::nullopt;
  return place;
}

// Expects a place that wordPlace returned for the same ROM: the bank lookup throws
// std::out_of_range for a bank the page lacks.
RomWord wordAt(const ROM& rom, const WordPlace& place) {
  const RomPages& page = romPageAt(rom, place.page);
  const RomImage& image = isBanked(page) ? *page.bankedPages.at(place.bank) : page.romPage;
  return image[place.offset];
}

// Whether a stored word plants a breakpoint over the program's word or
// puts a program word back.
enum class Store : std::uint8_t { Breakpoint, ProgramWord };

// One page's stores of one pass: the page record, each bank image written
// and each bank's planted words are copied on the first store that
// touches them, so that a pass copies each once however many words it
// stores there.
class PageStores {
public:
  explicit PageStores(const RomPages& page) : page_(page) {}

  void store(const WordPlace& place, RomWord word, Store how) {
    RomImage& image = imageOf(place.bank);
    // The covered word has to be saved before the image is overwritten below. An offset already
    // planted is skipped, because the image then holds a breakpoint's word and saving it would
    // lose the program's own.
    if (how == Store::Breakpoint) {
      PlantedWords& covered = plantedOf(place.bank);
      if (!covered.planted.test(place.offset)) {
        covered.planted.set(place.offset);
        covered.words[place.offset] = image[place.offset];
      }
    } else if (planted_.contains(place.bank) || page_.programWords.contains(place.bank)) {
      // Reached when the bank has a record of planted words; without one there is nothing to lift,
      // and plantedOf would create an empty record for no use. The old word stays in the record's
      // array and is ignored once its bit is clear.
      plantedOf(place.bank).planted.reset(place.offset);
    }
    image[place.offset] = word;
    // Keeps the visible words in step with the active bank's image. Without banks, image is
    // romPage itself and is already written.
    if (isBanked(page_) && place.bank == page_.activePage)
      page_.romPage[place.offset] = word;
  }

  // Moves the results out of the object, hence the && qualifier: call it once, after the last
  // store. Records left with no planted word are erased, so that programWords becomes empty again
  // and fetchProgram can take its short path.
  RomPages finish() && {
    for (auto& [bank, image] : images_)
      page_.bankedPages[bank] = std::move(image);
    for (auto& [bank, covered] : planted_) {
      if (covered->planted.none())
        page_.programWords.erase(bank);
      else
        page_.programWords[bank] = std::move(covered);
    }
    return std::move(page_);
  }

private:
  // The words of the bank as this pass writes them: the visible words of a
  // page without banks, a copy of the bank's image of a banked one.
  RomImage& imageOf(std::int64_t bank) {
    if (!isBanked(page_))
      return page_.romPage;
    // try_emplace adds a null pointer for a new bank, which is filled at once; later stores to
    // that bank find the copy and add to it.
    auto [entry, added] = images_.try_emplace(bank);
    if (added)
      entry->second = std::make_shared<RomImage>(*page_.bankedPages.at(bank));
    return *entry->second;
  }

  PlantedWords& plantedOf(std::int64_t bank) {
    auto [entry, added] = planted_.try_emplace(bank);
    if (added) {
      const auto held = page_.programWords.find(bank);
      // An existing record may be shared with other ROM copies, so it is copied before it is
      // changed.
      entry->second = held == page_.programWords.end()
                          ? std::make_shared<PlantedWords>()
                          : std::make_shared<PlantedWords>(*held->second);
    }
    return *entry->second;
  }

  // Its bankedPages and programWords stay as they were given until finish, so during the pass the
  // lookups in them see the state before it.
  RomPages page_;
  std::map<std::int64_t, std::shared_ptr<RomImage>> images_;
  std::map<std::int64_t, std::shared_ptr<PlantedWords>> planted_;
};

ROM storeWords(const ROM& rom, const AddressWords& words, Store store) {
  // The places are judged on the ROM given: a store changes no page's banks.
  std::map<std::uint64_t, PageStores> pages;
  for (const auto& [address, word] : words)
    if (const std::optional<WordPlace> place = wordPlace(rom, address))
      pages.try_emplace(place->page, romPageAt(rom, place->page))
          .first->second.store(*place, static_cast<RomWord>(word & 0xFFFF), store);
  ROM out = rom;
  for (auto& [p, stores] : pages)
    out = withPage(std::move(out), p, std::move(stores).finish());
  return out;
}

// The program's own word under a breakpoint planted at the offset of the
// bank, when one is.
std::optional<RomWord> coveredWord(const RomPages& page, std::int64_t bank, std::size_t offset) {
  // Callers pass bank 1 for a page without banks, the key under which its planted words are held.
  const auto held = page.programWords.find(bank);
  if (held == page.programWords.end() || !held->second->planted.test(offset))
    return std::nullopt;
  return held->second->words[offset];
}

} // namespace

RomImage createPage(std::span<const RomWord> words) {
  RomImage image{};
  // Taking the smaller size bounds the copy on both sides: a short list leaves the zeros from the
  // initialisation, a long one is cut.
  std::copy_n(words.begin(), std::min(words.size(), image.size()), image.begin());
  return image;
}

bool operator==(const PlantedWords& a, const PlantedWords& b) {
  if (a.planted != b.planted)
    return false;
  for (std::size_t offset = 0; offset <= pageHigh; ++offset)
    if (a.planted.test(offset) && a.words[offset] != b.words[offset])
      return false;
  return true;
}

bool operator==(const RomPages& a, const RomPages& b) {
  return a.romPage == b.romPage && a.activePage == b.activePage &&
         sameImages(a.bankedPages, b.bankedPages) && a.pageMetaData == b.pageMetaData &&
         std::ranges::equal(a.programWords, b.programWords, [](const auto& x, const auto& y) {
           return x.first == y.first && (x.second == y.second || *x.second == *y.second);
         });
}

RomPages emptyPage() { return RomPages{createPage({}), defaultBank, {}, {}, {}}; }

bool isBanked(const RomPages& page) { return !page.bankedPages.empty(); }

std::vector<std::int64_t> pageBanks(const RomPages& page) {
  if (!isBanked(page))
    return {defaultBank};
  std::vector<std::int64_t> banks;
  for (const auto& [bank, image] : page.bankedPages)
    banks.push_back(bank);
  return banks;
}

bool operator==(const ROM& a, const ROM& b) {
  return std::ranges::equal(
             a._rompages, b._rompages,
             [](const PagePtr& x, const PagePtr& y) { return x == y || *x == *y; }) &&
         a._attachedPlugins == b._attachedPlugins;
}

ROM newROM() {
  // One empty page shared by all 16 positions.
  const auto empty = std::make_shared<const RomPages>(emptyPage());
  return ROM{std::vector<PagePtr>(romPageCount, empty), {}};
}

void rom_detail::missingPage(const ROM& rom, std::uint64_t page) {
  common::internalError("ROM page " + std::to_string(page) + " does not exist, the ROM has " +
                        std::to_string(rom._rompages.size()) + " pages");
}

RomWord fetchActive(const ROM& rom, std::uint64_t address) {
  return fetchHelper(romPage, rom, address);
}

RomWord fetchProgram(const ROM& rom, std::uint64_t address) {
  const RomPages& page = romPageAt(rom, address >> 12);
  const std::size_t offset = address & 0xFFF;
  if (page.programWords.empty()) [[likely]]
    return page.romPage[offset];
  // Must name the key under which store filed the planted words: the active bank, or bank 1
  // without banks.
  const std::int64_t bank = isBanked(page) ? page.activePage : defaultBank;
  return coveredWord(page, bank, offset).value_or(page.romPage[offset]);
}

std::optional<std::int64_t> activeBank(const ROM& rom, std::uint64_t address) {
  const RomPages& page = romPageAt(rom, address >> 12);
  if (!isBanked(page))
    return std::nullopt;
  return page.activePage;
}

bool bankedPage(const ROM& rom, std::uint64_t address) {
  return isBanked(romPageAt(rom, address >> 12));
}

RomWord fetchExplicit(const ROM& rom, const debugger::FullAddress& address) {
  if (address._memory != debugger::MemoryKind::Code)
    return 0;
  // The address wraps here, so 0x15123 reads the word at 0x5123, whereas wordPlace finds no place
  // for such an address and nothing is stored.
  const std::uint16_t a = codeWordAddress(address);
  const RomPages& page = romPageAt(rom, a >> 12);
  const auto bank = page.bankedPages.find(bankOrDefault(address));
  // One fallback serves two cases: a page without banks has an empty map, and a banked page may
  // lack the bank. Both end at the visible words.
  const RomImage& image = bank == page.bankedPages.end() ? page.romPage : *bank->second;
  return image[a & 0xFFF];
}

RomWord fetchExplicitProgram(const ROM& rom, const debugger::FullAddress& address) {
  if (address._memory != debugger::MemoryKind::Code)
    return 0;
  const std::uint16_t a = codeWordAddress(address);
  const RomPages& page = romPageAt(rom, a >> 12);
  if (!page.programWords.empty()) {
    const bool named = isBanked(page) && page.bankedPages.contains(bankOrDefault(address));
    // Follows the choice of image in fetchExplicit, so that the covered word comes from the same
    // bank as the word it stands in for. If bank 3 is asked for on a page with banks 1 and 2 and
    // bank 2 active, both use bank 2.
    const std::int64_t bank = !isBanked(page) ? defaultBank
                              : named         ? bankOrDefault(address)
                                              : page.activePage;
    if (const std::optional<RomWord> covered = coveredWord(page, bank, a & 0xFFF))
      return *covered;
  }
  return fetchExplicit(rom, address);
}

ROM resetBreakpoints(const ROM& rom, const AddressWords& words) {
  return storeWords(rom, words, Store::ProgramWord);
}

std::pair<ROM, AddressWords> setBreakpoints(const ROM& rom, const AddressWords& words) {
  AddressWords previous;
  // Read from the ROM as given, so an address listed twice reports the same earlier word both
  // times. Where a breakpoint is already planted, the word reported is that breakpoint's, not the
  // one it covers.
  for (const auto& [address, word] : words)
    if (const std::optional<WordPlace> place = wordPlace(rom, address))
      previous.emplace_back(address, wordAt(rom, *place));
  return {storeWords(rom, words, Store::Breakpoint), std::move(previous)};
}

RomPages enable(std::int64_t bank, const RomPages& page) {
  const auto image = page.bankedPages.find(bank);
  if (image == page.bankedPages.end())
    return page;
  RomPages out = page;
  // The image is copied into the record, while bankedPages goes on sharing it. Planted words need
  // no change, being filed by bank.
  out.romPage = *image->second;
  out.activePage = bank;
  return out;
}

ROM enrom(std::int64_t bank, const ROM& rom, std::uint16_t address) {
  // The shift of a 16-bit address gives 0 to 15, so the default case of enromPair stays within
  // pages 6 to 15.
  const auto [first, second] = enromPair(address >> 12);
  ROM out = enablePage(bank, rom, first);
  // Each page of the pair is switched on its own: if one lacks the bank, the other still changes.
  return second == first ? out : enablePage(bank, std::move(out), second);
}

ROM enromAll(std::int64_t bank, const ROM& rom) {
  ROM out = rom;
  for (std::uint64_t p = 0; p < out._rompages.size(); ++p)
    out = enablePage(bank, std::move(out), p);
  return out;
}

std::expected<ROM, std::string> setBank(const ROM& rom, std::uint64_t page, std::int64_t bank) {
  // Tested before the page is looked at, so bank 5 gets the range message even when the page is
  // missing.
  if (bank < 1 || bank > 4)
    return std::unexpected("bank " + std::to_string(bank) +
                           " out of range, must be in range 1 to 4");
  if (!romPageAt(rom, page).bankedPages.contains(bank))
    return std::unexpected("bank " + std::to_string(bank) + " does not exist in page " +
                           std::to_string(page));
  // Unlike enrom, this leaves the partner page as it is.
  return enablePage(bank, rom, page);
}

std::vector<PageBank> allPages(const ROM& rom) {
  std::vector<PageBank> out;
  for (std::size_t p = 0; p < rom._rompages.size(); ++p) {
    const RomPages& page = *rom._rompages[p];
    const auto number = static_cast<std::uint16_t>(p);
    if (!isBanked(page))
      out.push_back({defaultBank, number, page.romPage});
    // Adds nothing for a page without banks, whose map is empty, so such a page is listed once by
    // the branch above.
    for (const auto& [bank, image] : page.bankedPages)
      out.push_back({bank, number, *image});
  }
  return out;
}

std::vector<std::pair<std::uint64_t, std::uint16_t>> bankEnableStatus(const ROM& rom) {
  std::vector<std::pair<std::uint64_t, std::uint16_t>> out;
  for (std::uint64_t p = 4; p < rom._rompages.size(); ++p) {
    const RomPages& page = *rom._rompages[p];
    out.emplace_back(p, static_cast<std::uint16_t>(isBanked(page) ? page.activePage : defaultBank));
  }
  return out;
}

} // namespace vornale::simulator
