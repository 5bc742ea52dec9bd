#include "file/nut/mod_file.hpp"

#include "file/nut/nut_exception.hpp"

#include <algorithm>

namespace vornale::file::nut {

namespace {

using Pages = std::vector<Page>;

struct SplitPages {
  Pages singles;
  Pages banked;
};

// Unbanked pages and the pages of bank groups without a bank above 1 are
// single pages; the bank groups that switch banks, in ascending bank-group
// order, give the banked pages.
SplitPages splitBanked(const Pages& pages) {
  SplitPages out;
  std::map<std::int64_t, Pages> bankGroups;
  for (const Page& p : pages) {
    if (p.bankGroup == 0)
      out.singles.push_back(p);
    else
      bankGroups[p.bankGroup].push_back(p);
  }
  Pages bankGroupSingles;
  for (const auto& [group, members] : bankGroups) {
    const bool switched =
        std::any_of(members.begin(), members.end(), [](const Page& p) { return p.bank > 1; });
    Pages& target = switched ? out.banked : bankGroupSingles;
    target.insert(target.end(), members.begin(), members.end());
  }
  out.singles.insert(out.singles.end(), bankGroupSingles.begin(), bankGroupSingles.end());
  return out;
}

// The first page with every later page at the same position of the same
// bank group, then the clusters of the pages left.
std::vector<Pages> clusterPages(Pages pages) {
  std::vector<Pages> clusters;
  while (!pages.empty()) {
    const Page first = pages.front();
    Pages cluster;
    Pages rest;
    for (Page& p : pages) {
      if (p.page == first.page && p.bankGroup == first.bankGroup)
        cluster.push_back(std::move(p));
      else
        rest.push_back(std::move(p));
    }
    clusters.push_back(std::move(cluster));
    pages = std::move(rest);
  }
  return clusters;
}

PageGroupEntry singleEntry(const Page& p, Hardware hardware) {
  return {p.page, SingleImage{pageEntry(p, hardware)}};
}

PageGroup buildGroup(const Pages& pages, Hardware hardware) {
  const SplitPages split = splitBanked(pages);
  PageGroup group;
  for (const Page& p : split.singles)
    group.push_back(singleEntry(p, hardware));
  for (const Pages& cluster : clusterPages(split.banked))
    group.push_back(mkImage(cluster, hardware));
  return group;
}

// Whether q belongs to the bank group of p (p in one) within p's page group.
bool sameBankGroup(const Page& p, const Page& q) {
  return p.bankGroup != 0 && q.pageGroup == p.pageGroup && q.bankGroup == p.bankGroup;
}

// Whether the bank group of p switches banks: one of its pages is above
// bank 1. Its pages at one page position are then the banks of one page.
bool switchesBanks(const Pages& pages, const Page& p) {
  return std::ranges::any_of(pages,
                             [&](const Page& q) { return sameBankGroup(p, q) && q.bank > 1; });
}

// "N (NAME)" of the page at `index` (from 1), the name left out when empty.
std::string pageText(std::size_t index, const Page& p) {
  std::string text = std::to_string(index);
  if (!p.pageName.empty())
    text += " (" + shownText(p.pageName) + ")";
  return text;
}

std::size_t indexOf(const Pages& pages, const Page& p) {
  return static_cast<std::size_t>(&p - pages.data()) + 1;
}

// A banked page starts on bank 1: the pages of a bank group that switches
// banks at one page position (a banked page, be it one page alone) must
// hold bank 1. "page N (NAME): a banked page of bank group G without bank
// 1" for the first page of the first that does not.
std::optional<std::string> missingBank1(const Pages& pages) {
  for (const Page& p : pages) {
    const auto here = [&](const Page& q) { return sameBankGroup(p, q) && q.page == p.page; };
    if (p.bankGroup == 0 || !switchesBanks(pages, p) ||
        std::ranges::any_of(pages, [&](const Page& q) { return here(q) && q.bank == 1; }))
      continue;
    return "page " + pageText(indexOf(pages, p), p) + ": a banked page of bank group " +
           std::to_string(p.bankGroup) + " without bank 1";
  }
  return std::nullopt;
}

// A page number holds one page, or the banks of one banked page: "pages I
// (A) and J (B) are both at page P" for the first two pages that would
// take one page number otherwise. No placement can hold such a module.
std::optional<std::string> sharedPage(const Pages& pages) {
  for (const Page& q : pages)
    for (const Page& p : pages) {
      if (&p == &q)
        break;
      const bool banksOfOnePage = sameBankGroup(p, q) && switchesBanks(pages, p);
      if (p.page != q.page || p.page < 0 || p.page > lastCalculatorPage || banksOfOnePage)
        continue;
      return "pages " + pageText(indexOf(pages, p), p) + " and " + pageText(indexOf(pages, q), q) +
             " are both at page " + std::to_string(p.page);
    }
  return std::nullopt;
}

std::size_t pagesHeld(const PageGroups& groups) {
  std::size_t n = 0;
  for (const PageGroup& g : groups)
    for (const auto& [position, image] : g)
      n += imagePageCount(image);
  return n;
}

} // namespace

PageGroups groupPages(const std::vector<Page>& pages, Hardware hardware) {
  PageGroups groups;
  Pages rest = pages;
  while (!rest.empty()) {
    const std::int64_t g = rest.front().pageGroup;
    Pages same;
    Pages others;
    for (Page& p : rest)
      (p.pageGroup == g ? same : others).push_back(std::move(p));
    if (g != 0) {
      groups.push_back(buildGroup(same, hardware));
    } else {
      const SplitPages split = splitBanked(same);
      for (const Page& p : split.singles)
        groups.push_back({singleEntry(p, hardware)});
      for (const Pages& cluster : clusterPages(split.banked))
        groups.push_back({mkImage(cluster, hardware)});
    }
    rest = std::move(others);
  }
  return groups;
}

std::map<std::string, std::int64_t> bankedPageBanks(const ModFile& module) {
  const Pages& pages = module.pages;
  std::map<std::string, std::int64_t> banks;
  for (const Page& p : pages) {
    const auto otherBank = [&](const Page& q) {
      return &q != &p && sameBankGroup(p, q) && q.page == p.page;
    };
    if (p.bankGroup != 0 && switchesBanks(pages, p) && std::ranges::any_of(pages, otherBank))
      banks.emplace(p.pageName, p.bank);
  }
  return banks;
}

std::expected<Plugin, std::string> classifyModule(const ModFile& module) {
  PageGroups groups = groupPages(module.pages, module.hardware);
  if (pagesHeld(groups) != module.pages.size())
    return std::unexpected(std::string("bad configured module, causing page loss"));
  if (std::optional<std::string> missing = missingBank1(module.pages))
    return std::unexpected(std::move(*missing));
  if (std::optional<std::string> shared = sharedPage(module.pages))
    return std::unexpected(std::move(*shared));
  switch (module.category) {
  case Category::CT_OS: return Mainframe{std::move(groups), module};
  case Category::CT_STD_PERPH:
    if (!groups.empty())
      return PortModule{std::move(groups), module};
    if (module.xmemModules != 0)
      return XMemoryModule{module};
    throw NutException(MemoryModuleNotAccepted{});
  default: return PortModule{std::move(groups), module};
  }
}

} // namespace vornale::file::nut
