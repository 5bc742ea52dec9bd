#pragma once
// The assembler's output as sections of fragments. A fragment is what the
// linker places, keeps or drops on its own, so each carries its alignment,
// optional fixed start, size, placement attributes and the assembled items
// of its contents. Sections, fragments and units are generic over the node
// type: the assembler and the RPN compiler fill them with assembled items.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/options/qualifier.hpp"
#include "common/symbol.hpp"
#include "object/alignment.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

struct SectionID {
  std::int64_t unSectionID;
  friend auto operator<=>(const SectionID&, const SectionID&) = default;
};

struct FragmentID {
  std::int64_t unFragmentID;
  friend auto operator<=>(const FragmentID&, const FragmentID&) = default;
};

// The decimal number alone, never parenthesised.
void showsPrec(std::string& out, int prec, const SectionID& id);
void showsPrec(std::string& out, int prec, const FragmentID& id);

// A section's name, interned: equal texts give equal names.
struct SectionName {
  common::Symbol sectionNameSymbol;
  friend auto operator<=>(const SectionName&, const SectionName&) = default;
};

SectionName sectionName(std::string_view text);

// "SectionName {sectionNameSymbol = "code"}", parenthesised as a constructor
// argument.
void showsPrec(std::string& out, int prec, const SectionName& name);

// The assembler's default section and the absolute pseudo-section.
const SectionName& defaultSectionName();
const SectionName& absSectionName();

// The name whose text is the function applied to this name's text.
SectionName fmapSectionName(const std::function<std::string(std::string_view)>& f,
                            const SectionName& name);

enum class FragmentAttribute : std::uint8_t { Reorder, NoReorder, NoRoot, Root, NoInit };

template <typename Node> struct Fragment {
  FragmentID fragmentId;
  std::vector<FragmentAttribute> fragmentAttributes;
  Alignment fragmentAlign;
  std::optional<Node> fragmentShadow;
  std::optional<std::uint64_t> fragmentStart;
  std::uint64_t fragmentSize;
  std::vector<Node> fragmentNodes;
  bool operator==(const Fragment&) const = default;
};

// The nodes of a fragment while the pass appends to it, in order. They sit
// in blocks of a fixed count that never move: an append copies no earlier
// node, so a long fragment is never held twice over while a doubling
// vector moves it. The fragment takes them as one vector of the exact size.
template <typename Node> class NodeBlocks {
public:
  // The nodes of a block. A block is large enough to be mapped on its own
  // (see platform::mapLargeBlocksAlone): its memory goes back to the system
  // as soon as the block is released, and the unused room of a fragment's
  // last block is never touched, so it takes no memory.
  static constexpr std::size_t blockSize = std::max<std::size_t>(1, 256 * 1024 / sizeof(Node));

  NodeBlocks() = default;
  NodeBlocks(std::initializer_list<Node> nodes) {
    for (const Node& node : nodes)
      push_back(node);
  }

  void push_back(const Node& node) { roomForOne().push_back(node); }
  void push_back(Node&& node) { roomForOne().push_back(std::move(node)); }

  // Every block but the last is full.
  std::size_t size() const {
    return blocks_.empty() ? 0 : (blocks_.size() - 1) * blockSize + blocks_.back().size();
  }
  bool empty() const { return blocks_.empty(); }
  const Node& operator[](std::size_t index) const {
    return blocks_[index / blockSize][index % blockSize];
  }

  // The nodes in order; each block is released as soon as its nodes have
  // moved, so that the nodes are held about once while they move.
  std::vector<Node> takeAll() && {
    std::vector<Node> nodes;
    nodes.reserve(size());
    for (std::vector<Node>& block : blocks_) {
      std::move(block.begin(), block.end(), std::back_inserter(nodes));
      std::vector<Node>().swap(block);
    }
    blocks_.clear();
    return nodes;
  }

private:
  std::vector<Node>& roomForOne() {
    if (blocks_.empty() || blocks_.back().size() == blockSize) {
      blocks_.emplace_back();
      blocks_.back().reserve(blockSize);
    }
    return blocks_.back();
  }

  std::vector<std::vector<Node>> blocks_;
};

template <typename Node> struct Section {
  SectionID sectionId;
  SectionName sectionName;
  common::SectionType sectionType;
  std::optional<common::options::Qualifier> sectionQualifier;
  std::vector<Fragment<Node>> sectionFragments;
  std::uint64_t sectionSize;
  bool operator==(const Section&) const = default;
};

// The sections of one translation unit.
template <typename Node> struct Unit {
  std::vector<Section<Node>> unitSections;
  bool operator==(const Unit&) const = default;
};

// A kind of section: its type and memory qualifier. Kinds order by type,
// then by qualifier, none first.
using SectionKind = std::pair<common::SectionType, std::optional<common::options::Qualifier>>;
using SectionKindSizes = std::map<SectionKind, std::uint64_t>;

// The total size per kind of section; sums wrap modulo 2^64.
template <typename Node>
SectionKindSizes sectionKindSizes(const std::vector<Section<Node>>& sections) {
  SectionKindSizes sizes;
  for (const Section<Node>& section : sections)
    sizes[{section.sectionType, section.sectionQualifier}] += section.sectionSize;
  return sizes;
}

// The unit rebuilt with every node replaced by what the visitor yields for
// it: sections first to last, and in each fragment its shadow (when it has
// one) before its nodes, in order. The visitor is called with the section as
// it was before the visit and one node, and yields std::expected of the new
// node; the first failure stops the traversal and is the result. Sizes,
// alignments and attributes are kept as they were.
template <typename Node, typename Visitor>
auto visitNodes(Visitor&& visitor, const Unit<Node>& unit)
    -> std::expected<Unit<Node>, typename std::invoke_result_t<Visitor&, const Section<Node>&,
                                                               const Node&>::error_type> {
  Unit<Node> result;
  result.unitSections.reserve(unit.unitSections.size());
  for (const Section<Node>& section : unit.unitSections) {
    Section<Node> rebuilt = section;
    for (Fragment<Node>& fragment : rebuilt.sectionFragments) {
      if (fragment.fragmentShadow) {
        auto shadow = visitor(section, *fragment.fragmentShadow);
        if (!shadow)
          return std::unexpected(std::move(shadow.error()));
        fragment.fragmentShadow = std::move(*shadow);
      }
      for (Node& node : fragment.fragmentNodes) {
        auto visited = visitor(section, std::as_const(node));
        if (!visited)
          return std::unexpected(std::move(visited.error()));
        node = std::move(*visited);
      }
    }
    result.unitSections.push_back(std::move(rebuilt));
  }
  return result;
}

} // namespace vornale::translator::assembler

template <> struct vornale::common::EnumInfo<vornale::translator::assembler::FragmentAttribute> {
  static constexpr std::string_view typeName = "FragmentAttribute";
  static constexpr std::array<std::string_view, 5> names = {"Reorder", "NoReorder", "NoRoot",
                                                            "Root", "NoInit"};
};
