#include "file/nut/mod_file.hpp"

#include <cstdint>
#include <functional>

namespace vornale::file::nut {

namespace {

// The calculator's pages 0 to 15 as bits.
using PageSet = std::uint16_t;

constexpr std::int64_t lastPage = lastCalculatorPage;
constexpr std::int64_t anyPage = 0x1F;

bool isPage(std::int64_t n) { return n >= 0 && n <= lastPage; }
PageSet bit(std::int64_t page) { return static_cast<PageSet>(1u << page); }
bool holds(PageSet set, std::int64_t page) { return (set & bit(page)) != 0; }

PageSet pageSet(const std::set<std::int64_t>& pages) {
  PageSet set = 0;
  for (std::int64_t p : pages)
    if (isPage(p))
      set |= bit(p);
  return set;
}

bool isPositioned(std::int64_t code) {
  return code == 0x2F || code == 0x3F || code == 0x4F || code == 0x5F || code == 0x6F;
}

// Whether `page` has the parity that `code` asks for: even for "Lower" and
// "Even", odd for "Upper" and "Odd", either for every other code.
bool hasParity(std::int64_t code, std::int64_t page) {
  if (code == 0x2F || code == 0x4F)
    return page % 2 == 0;
  if (code == 0x3F || code == 0x5F)
    return page % 2 == 1;
  return true;
}

// The page of each entry of a group, in group order, and the pages in use
// after it; the visitor returns true to stop the search.
using GroupVisitor = std::function<bool(const std::vector<std::int64_t>&, PageSet)>;

// Every placement of one group, in the order of preference: each "Any"
// entry and the first positioned entry try their candidates in order.
class GroupSearch {
public:
  GroupSearch(const PageGroup& group, const std::vector<std::int64_t>& candidates,
              const GroupVisitor& visit)
      : group_(group), candidates_(candidates), visit_(visit) {}

  bool run(PageSet used) { return walk(0, 0, used, false); }

private:
  // Entry i, the candidates from `cursor` on, `inRun` once a positioned
  // entry has started the run that the rest of the group follows.
  bool walk(std::size_t i, std::size_t cursor, PageSet used, bool inRun) {
    if (i == group_.size())
      return visit_(pages_, used);
    const std::int64_t code = group_[i].first;
    if (isPage(code))
      return !holds(used, code) && take(i, cursor, used, code, inRun);
    if (inRun)
      return isPlacementCode(code) && followOn(i, cursor, used, code);
    if (code == anyPage) {
      for (std::size_t c = cursor; c < candidates_.size(); ++c)
        if (!holds(used, candidates_[c]) && take(i, c + 1, used, candidates_[c], false))
          return true;
      return false;
    }
    if (!isPositioned(code))
      return false;
    for (std::size_t c = cursor; c < candidates_.size(); ++c)
      if (startsRun(i, c, used) && take(i, c + 1, used, candidates_[c], true))
        return true;
    return false;
  }

  static bool isPlacementCode(std::int64_t code) { return code == anyPage || isPositioned(code); }

  bool take(std::size_t i, std::size_t cursor, PageSet used, std::int64_t page, bool inRun) {
    pages_.push_back(page);
    const bool stop = walk(i + 1, cursor, used | bit(page), inRun);
    pages_.pop_back();
    return stop;
  }

  // A later entry of a run: the next free candidate of its own parity.
  bool followOn(std::size_t i, std::size_t cursor, PageSet used, std::int64_t code) {
    for (std::size_t c = cursor; c < candidates_.size(); ++c)
      if (!holds(used, candidates_[c]) && hasParity(code, candidates_[c]))
        return take(i, c + 1, used, candidates_[c], true);
    return false;
  }

  // Candidate c starts the run of entry i: it has the entry's parity, and
  // it and the candidates after it are consecutive free pages, one for each
  // entry from i on that is no page number (those keep their own pages,
  // which must be free as well).
  bool startsRun(std::size_t i, std::size_t c, PageSet used) const {
    const std::int64_t start = candidates_[c];
    if (!hasParity(group_[i].first, start))
      return false;
    PageSet taken = used;
    std::size_t movable = 0;
    for (std::size_t j = i; j < group_.size(); ++j) {
      const std::int64_t code = group_[j].first;
      if (!isPage(code))
        ++movable;
      else if (holds(taken, code))
        return false;
      else
        taken |= bit(code);
    }
    if (c + movable > candidates_.size())
      return false;
    for (std::size_t k = 0; k < movable; ++k) {
      const std::int64_t page = candidates_[c + k];
      if (page != start + static_cast<std::int64_t>(k) || holds(taken, page))
        return false;
    }
    return true;
  }

  const PageGroup& group_;
  const std::vector<std::int64_t>& candidates_;
  const GroupVisitor& visit_;
  std::vector<std::int64_t> pages_;
};

bool searchGroup(const PageGroup& group, PageSet used, const std::vector<std::int64_t>& candidates,
                 const GroupVisitor& visit) {
  return GroupSearch(group, candidates, visit).run(used);
}

PagePlacement placement(const PageGroup& group, const std::vector<std::int64_t>& pages) {
  PagePlacement out;
  for (std::size_t i = 0; i < group.size(); ++i)
    out.emplace_back(pages[i], group[i].second);
  return out;
}

// Places the groups from `g` on; failures are remembered by the pages in
// use, which decide alone whether the groups after `g` fit.
class PluginSearch {
public:
  PluginSearch(const PageGroups& groups, std::vector<std::int64_t> candidates)
      : groups_(groups), candidates_(std::move(candidates)), chosen_(groups.size()) {}

  bool place(std::size_t g, PageSet used) {
    if (g == groups_.size())
      return true;
    if (failed_.contains({g, used}))
      return false;
    std::set<PageSet> tried;
    const GroupVisitor next = [&](const std::vector<std::int64_t>& pages, PageSet after) {
      if (!tried.insert(after).second || !place(g + 1, after))
        return false;
      chosen_[g] = pages;
      return true;
    };
    if (searchGroup(groups_[g], used, candidates_, next))
      return true;
    failed_.insert({g, used});
    return false;
  }

  std::vector<PagePlacement> result() const {
    std::vector<PagePlacement> out;
    for (std::size_t g = 0; g < groups_.size(); ++g)
      out.push_back(placement(groups_[g], chosen_[g]));
    return out;
  }

private:
  const PageGroups& groups_;
  const std::vector<std::int64_t> candidates_;
  std::vector<std::vector<std::int64_t>> chosen_;
  std::set<std::pair<std::size_t, PageSet>> failed_;
};

std::expected<PagePlacement, std::string> placeGiven(const Plugin& plugin, const PageGroups& groups,
                                                     const std::set<std::int64_t>& occupied,
                                                     const std::vector<std::int64_t>& given) {
  const auto fail = [&](const std::string& what) {
    return std::unexpected("cannot load plugin module: " + pluginText(plugin) + ": " + what);
  };
  const PageSet inUse = pageSet(occupied);
  PageSet taken = 0;
  // Each page once, and never one in use.
  const auto claim = [&](std::int64_t page,
                         const std::string& owner) -> std::optional<std::string> {
    if (!isPage(page))
      return owner + " " + std::to_string(page) + " is not a page from 0 to 15";
    if (holds(inUse, page))
      return owner + " " + std::to_string(page) + " is in use";
    if (holds(taken, page))
      return owner + " " + std::to_string(page) + " is taken twice";
    taken |= bit(page);
    return std::nullopt;
  };
  for (const PageGroup& group : groups)
    for (const auto& [code, image] : group)
      if (isPage(code))
        if (auto problem = claim(code, "the fixed page"))
          return fail(*problem);
  PagePlacement out;
  std::size_t next = 0;
  std::size_t unplaced = 0;
  for (const PageGroup& group : groups) {
    for (const auto& [code, image] : group) {
      if (isPage(code)) {
        out.emplace_back(code, image);
      } else if (next < given.size()) {
        if (auto problem = claim(given[next++], "the given page"))
          return fail(*problem);
        out.emplace_back(given[next - 1], image);
      } else {
        ++unplaced;
      }
    }
  }
  if (unplaced > 0)
    return fail(std::to_string(unplaced) + " of its pages " + (unplaced == 1 ? "has" : "have") +
                " no given page");
  return out;
}

} // namespace

bool isPlacedPosition(std::int64_t page) {
  return isPage(page) || page == anyPage || isPositioned(page);
}

std::optional<std::string> misplacedPage(const ModFile& module) {
  for (std::size_t i = 0; i < module.pages.size(); ++i) {
    const Page& p = module.pages[i];
    if (!isPlacedPosition(p.page))
      return "page " + std::to_string(i + 1) + " (" + shownText(p.pageName) +
             ") is placed at page " + std::to_string(p.page) + "; pages are 0 to " +
             std::to_string(lastPage);
  }
  return std::nullopt;
}

std::optional<std::string> widerWordPage(const ModFile& module) {
  for (std::size_t i = 0; i < module.pages.size(); ++i)
    if (const std::optional<std::string> wide = widerWord(module.pages[i].pageImage))
      return "page " + std::to_string(i + 1) + " (" + shownText(module.pages[i].pageName) +
             "): " + *wide;
  return std::nullopt;
}

const std::vector<std::int64_t>& defaultPortPages() {
  static const std::vector<std::int64_t> pages = {8, 9, 10, 11, 12, 13, 14, 15};
  return pages;
}

std::vector<std::int64_t> candidatePages(std::optional<std::int64_t> start) {
  if (!start)
    return defaultPortPages();
  std::vector<std::int64_t> pages;
  for (std::int64_t p = std::max<std::int64_t>(*start, 0); p <= lastPage; ++p)
    pages.push_back(p);
  return pages;
}

std::optional<PagePlacement> allocGroupPages(const PageGroup& group,
                                             const std::set<std::int64_t>& occupied,
                                             const std::vector<std::int64_t>& candidates) {
  std::optional<PagePlacement> out;
  searchGroup(group, pageSet(occupied), candidates,
              [&](const std::vector<std::int64_t>& pages, PageSet) {
                out = placement(group, pages);
                return true;
              });
  return out;
}

std::optional<std::vector<PagePlacement>> placePageGroups(const PageGroups& groups,
                                                          const std::set<std::int64_t>& occupied,
                                                          std::optional<std::int64_t> start) {
  std::size_t entries = 0;
  for (const PageGroup& group : groups)
    entries += group.size();
  // Every entry needs a page of its own.
  if (entries > static_cast<std::size_t>(lastPage + 1))
    return std::nullopt;
  PluginSearch search(groups, candidatePages(start));
  if (!search.place(0, pageSet(occupied)))
    return std::nullopt;
  return search.result();
}

std::expected<PagePlacement, std::string> insertPlugin(const Plugin& plugin,
                                                       const std::vector<std::int64_t>& occupied,
                                                       const std::vector<std::int64_t>& given,
                                                       std::optional<std::int64_t> start) {
  const PageGroups& groups = pluginPageGroups(plugin);
  const std::set<std::int64_t> inUse(occupied.begin(), occupied.end());
  if (!given.empty())
    return placeGiven(plugin, groups, inUse, given);
  const auto placed = placePageGroups(groups, inUse, start);
  if (!placed)
    return std::unexpected("no room to load plugin module: " + pluginText(plugin));
  PagePlacement out;
  for (const PagePlacement& group : *placed)
    out.insert(out.end(), group.begin(), group.end());
  return out;
}

} // namespace vornale::file::nut
