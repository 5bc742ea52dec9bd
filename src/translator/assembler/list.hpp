#pragma once
// The list-file writer of the assembler and the RPN compiler: for every
// generated item of a translation its address, its code or data words, its
// label and its source or disassembled text, interleaved with the program's
// source lines, after the header texts and before the size summary.
//
// Four styles: the assembler's listing (source lines numbered; an item whose
// own source line is found is printed on it), the high-level and the RPN
// listings (every item as generated lines after the source lines up to its
// own; the RPN style without the line-number column) and a regenerated
// source file (source lines as comments, items as instruction lines).
//
// The instruction set `Set` supplies `listShowDisasm(context, node)`, the
// lines that show an instruction node.

#include "common/bytes.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/loc.hpp"
#include "common/overloaded.hpp"
#include "common/tool.hpp"
#include "object/address.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/section.hpp"
#include "translator/assembler/lang_style.hpp"
#include "translator/assembler/list_split.hpp"
#include "translator/assembler/node.hpp"
#include "translator/assembler/opcode_split.hpp"
#include "translator/list/header.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

// Whether a label fits the label column or takes a line of its own.
enum class LabelKind : std::uint8_t { ShortLabel, LongLabel };

// The label as listed: its name when it is a plain identifier, else its
// quoted form.
std::string printedLabel(std::string_view label);
// LongLabel from 11 characters of the printed form on.
LabelKind labelKind(std::string_view printed);

namespace list_detail {

// The number formats and column layout of one listing, and the text built
// since it last went to the sink: whole lines are handed on once a few
// kilobytes are pending, so that a listing is never held whole. Offsets
// are internal addresses; the address column shows them mapped.
class ListLines {
public:
  ListLines(LangStyle style, std::int64_t pmShift, AddressMap pmToExtPM, HexFormat address,
            HexFormat opcode, std::int64_t opcodesPerLine, const common::ByteSink& sink);

  common::ByteBuilder& out() { return out_; }
  // Hands the pending text to the sink.
  void flush();
  const HexFormat& opcodeFormat() const { return opcode_; }
  std::int64_t opcodesPerLine() const { return perLine_; }

  void sourceLine(const common::SourcePos& line);
  // The assembler's lines of an item on its own source line.
  void codeLine(std::int64_t lineNumber, std::uint64_t offset, std::span<const expr::Expr> words,
                const HexFormat& format, std::int64_t perLine, std::string_view text);
  void continuationLine(std::int64_t lineNumber, std::uint64_t offset,
                        std::span<const expr::Expr> words, const HexFormat& format);
  void spaceLine(std::int64_t lineNumber, std::uint64_t offset, std::string_view text);
  // A generated line, or, for no label and no text, the line without text
  // (words) or the address-only line (no words).
  void generatedLine(std::uint64_t offset, std::span<const expr::Expr> words,
                     const HexFormat& format, std::int64_t perLine,
                     const std::optional<std::string>& label, std::string_view text);
  void disassemblyContinuation(std::uint64_t offset, std::string_view text);
  // The first line of a long label.
  void longLabelLine(std::uint64_t offset, std::string_view printed);

private:
  void marker();
  void address(std::uint64_t offset);
  void lineNumber(std::int64_t line);
  void words(std::span<const expr::Expr> words, const HexFormat& format);
  void paddedWords(std::span<const expr::Expr> words, const HexFormat& format,
                   std::int64_t perLine);
  void spaces(std::int64_t n);
  void newline();

  LangStyle style_;
  std::int64_t pmShift_;
  AddressMap pmToExtPM_;
  HexFormat address_;
  HexFormat opcode_;
  std::int64_t perLine_;
  const common::ByteSink& sink_;
  common::ByteBuilder out_;
};

// The offset of a placed address; Unplaced is an internal error naming
// `operation`.
std::uint64_t placedOffset(const Address& address, std::string_view operation);

} // namespace list_detail

template <typename Instr, typename S> class ListWalk;

// One group of a listing: its headers and the sections it lists. The
// sections are referred to, not copied: they are the unit's own and outlive
// the listing.
template <typename Instr>
using ListGroup =
    std::pair<std::vector<list::Header>, std::reference_wrapper<const std::vector<Section<OpCode<Instr>>>>>;

// Writes a listing to the sink, a part at a time, in order: the headers
// and items of each group with the source lines interleaved, the source
// lines left over, and the size summary of each group.
template <typename Set, typename Register, typename Instr, typename S, typename Context>
void writeListing(const common::ByteSink& sink, const AsConfig<Register>& config,
                  const common::ToolArch& tool, LangStyle style,
                  const std::vector<Section<OpCode<Instr>>>& summarySections,
                  const std::vector<ListGroup<Instr>>& groups, const Splitter<S>& splitter,
                  S source, const Context& context);

// The text of a listing, as writeListing writes it.
template <typename Set, typename Register, typename Instr, typename S, typename Context>
common::Bytes listText(const AsConfig<Register>& config, const common::ToolArch& tool,
                       LangStyle style, const std::vector<Section<OpCode<Instr>>>& summarySections,
                       const std::vector<ListGroup<Instr>>& groups, const Splitter<S>& splitter,
                       S source, const Context& context) {
  common::Bytes text;
  writeListing<Set>([&text](std::string_view part) { text += part; }, config, tool, style,
                    summarySections, groups, splitter, std::move(source), context);
  return text;
}

// Writes the listing to `path`: the file is replaced only when the whole
// text is written.
template <typename Set, typename Register, typename Instr, typename S, typename Context>
void listfile(const AsConfig<Register>& config, const common::ToolArch& tool, LangStyle style,
              const std::string& path, const std::vector<Section<OpCode<Instr>>>& summarySections,
              const std::vector<ListGroup<Instr>>& groups,
              const Splitter<S>& splitter, S source, const Context& context) {
  common::StagedFiles file;
  file.stage(path, [&](const common::ByteSink& sink) {
    writeListing<Set>(sink, config, tool, style, summarySections, groups, splitter,
                      std::move(source), context);
  });
  file.commit();
}

// ---------------------------------------------------------------------------

namespace list_detail {

// The words of an item as the listing shows them, their format, how many
// share a line, and the size of the units of one line for the address.
// The words are the item's own where they are listed as they are, else
// the writer's word list of the item.
struct ItemWords {
  std::span<const expr::Expr> words;
  const HexFormat* format;
  std::int64_t perLine;
  // Data narrower than an opcode: each word counts as a data item of this
  // many bits; 0 for code words.
  std::int64_t smallDataUnits = 0;
};

// The items of a group's fragments in fragment order, read by their
// index across the fragments: the walk needs no list of every item built
// first. The walk reads forward, an item or a few ahead at a time, so the
// fragment of the last read is looked at first.
template <typename Item> class FragmentItems {
public:
  void append(std::span<const Item> items) {
    if (items.empty())
      return;
    parts_.push_back(items);
    size_ += items.size();
    ends_.push_back(size_);
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The item at `index` (below size()).
  const Item* operator[](std::size_t index) const {
    if (index < start(part_) || index >= ends_[part_])
      part_ = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), index) -
                                       ends_.begin());
    return &parts_[part_][index - start(part_)];
  }

private:
  std::size_t start(std::size_t part) const { return part == 0 ? 0 : ends_[part - 1]; }

  std::vector<std::span<const Item>> parts_;
  // One past the index of each part's last item.
  std::vector<std::size_t> ends_;
  std::size_t size_ = 0;
  mutable std::size_t part_ = 0;
};

} // namespace list_detail

template <typename Set, typename Register, typename Instr, typename S, typename Context>
class ListWriter {
public:
  using Item = OpCode<Instr>;
  using Items = std::vector<const Item*>;

  ListWriter(const AsConfig<Register>& config, LangStyle style, const Splitter<S>& splitter,
             const Context& context, const common::ByteSink& sink)
      : config_(config), style_(style), splitter_(splitter), context_(context),
        lines_(style, supported(config.pmShift), supported(config.pmToExtPM),
               config.hexAddressFormat, config.hexOpcodeFormat,
               std::max<std::int64_t>(1, supported(config.opcodesPerLine)), sink) {}

  common::ByteBuilder& out() { return lines_.out(); }
  void flush() { lines_.flush(); }

  void sourceLines(const std::vector<common::SourcePos>& lines) {
    for (const common::SourcePos& line : lines)
      lines_.sourceLine(line);
  }

  // The walk of the style over the items; gives the remaining source.
  template <typename Sequence> S walk(const Sequence& items, S source) {
    Address address = Unplaced{};
    if (style_ == LangStyle::AsmStyle)
      return walkAsm(items, address, std::move(source));
    return walkLab(items, beforeOrAt, address, std::move(source));
  }

private:
  // ---- Words and disassembly of an item ------------------------------------------

  // The words of the item; a word list of the writer's own holds them
  // until the next call where the item's words are not listed as they are.
  list_detail::ItemWords itemWords(const Item& x) {
    const std::int64_t perLine = lines_.opcodesPerLine();
    if (const auto* d = std::get_if<Data<Instr>>(&x)) {
      const common::BitSize size{d->elementSize};
      values_.clear();
      for (const Item& element : d->elements)
        appendDataValues(element);
      words_.clear();
      if (size >= config_.opcodeSize) {
        for (const expr::Expr& value : values_)
          for (expr::Expr& word : config_.splitSizedOpcode(size, value))
            words_.push_back(std::move(word));
        return {words_, &config_.hexOpcodeFormat, perLine};
      }
      smallData_ = config_.splitSmallestData(size);
      for (const expr::Expr& value : values_)
        for (expr::Expr& word : smallData_->splitter(value))
          words_.push_back(std::move(word));
      return {words_, &smallData_->format,
              std::max<std::int64_t>(1, supported(smallData_->perLine)), d->elementSize};
    }
    return {realOps1(x), &config_.hexOpcodeFormat, perLine};
  }

  // The opcode units of a code item as listed.
  std::span<const expr::Expr> realOps1(const Item& x) {
    const bool wordsAsTheyAre = opcodeSplitsIntoItself(config_.opcodeMultiplies);
    if (const auto* w = std::get_if<OpWords<Instr>>(&x)) {
      if (wordsAsTheyAre)
        return w->words;
      words_.clear();
      for (const expr::Expr& word : w->words)
        for (expr::Expr& part : config_.splitOpcode(word))
          words_.push_back(std::move(part));
      return words_;
    }
    if (std::holds_alternative<SpaceNode<Instr>>(x))
      return {};
    if (!std::holds_alternative<RelocationNode<Instr>>(x))
      common::internalError("realOps1: an item without words to list");
    const OpWords<Instr>& code = relocatedCode(x, "realOps1");
    words_.clear();
    for (const expr::Expr& word : code.words) {
      if (wordsAsTheyAre) {
        words_.push_back(dottedWord(words_.size(), word));
        continue;
      }
      for (expr::Expr& part : config_.splitOpcode(word))
        words_.push_back(dottedWord(words_.size(), std::move(part)));
    }
    return words_;
  }

  // Appends the values of one data element to the value list; those that
  // relocations fill are markers, since only the linker knows them.
  void appendDataValues(const Item& element) {
    if (!std::holds_alternative<RelocationNode<Instr>>(element)) {
      for (expr::Expr& value : opCodes(element))
        values_.push_back(std::move(value));
      return;
    }
    const OpWords<Instr>& code = relocatedCode(element, "dataValues");
    for (std::size_t index = 0; index < code.words.size(); ++index)
      values_.push_back(dottedWord(index, code.words[index]));
  }

  // The code that a relocation node and the nodes it wraps patch; their
  // requests are kept for dottedWord until the next call.
  const OpWords<Instr>& relocatedCode(const Item& x, const char* user) {
    requests_.clear();
    const Item* base = &x;
    while (const auto* wrapper = std::get_if<RelocationNode<Instr>>(base)) {
      for (const RelocationExpr& request : wrapper->relocations)
        requests_.push_back(&request);
      base = wrapper->inner.get();
    }
    const auto* code = std::get_if<OpWords<Instr>>(base);
    if (requests_.empty() || !code)
      common::internalError(std::string(user) + ": a relocation node without requests or code");
    return *code;
  }

  // The word at the index as listed: the marker of each request of the
  // relocated code whose field covers it.
  expr::Expr dottedWord(std::uint64_t index, expr::Expr word) const {
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
      const RelocationExpr& request = **it;
      if (index < request.relOffset)
        continue;
      const std::uint64_t k = index - request.relOffset;
      if (k < request.relDesc->relDotted.size())
        word = request.relDesc->relDotted[k](word);
    }
    return word;
  }

  std::vector<std::string> disassembly(const Node<Instr>& node) const {
    if (std::holds_alternative<INode<Instr>>(node))
      return Set::listShowDisasm(context_, node);
    if (const auto* c = std::get_if<CNode>(&node))
      return {";; " + c->text};
    return {};
  }

  // The node's source positions, innermost first: an assembly line's own
  // stack, or one made for another context and kept until the next call.
  const PositionStack& positionsOf(const Node<Instr>& node) {
    if (const SourceContext* source = nodeContext(node).source())
      return source->ctxPos;
    otherPositions_ = PositionStack(nodeSourcePositions(node));
    return otherPositions_;
  }

  static bool hasPositions(const Item& x) {
    return !std::holds_alternative<AltNodeEarly<Instr>>(x);
  }

  // ---- Addresses -------------------------------------------------------------------

  // The room of one line's words. It depends on their number alone, so
  // each count is measured once, as an item of that many words without a
  // source node (small data by one word, times the count).
  std::uint64_t lineSize(std::span<const expr::Expr> words, std::int64_t smallDataUnits) {
    if (smallDataUnits > 0 && words.empty())
      return 0;
    const std::pair key{words.size(), smallDataUnits};
    const auto known = std::ranges::find(lineRooms_, key, &LineRoom::first);
    if (known != lineRooms_.end())
      return known->second;
    struct DataUnit {
      std::int64_t dataSize;
    };
    const DataUnit unit{config_.dataSize.unBitSize};
    const auto& toInt = supported(config_.pmToIntPM);
    const auto scale = [this](std::int64_t n) { return n * config_.opcodeMultiplies; };
    const Node<Instr> none = ImplicitNode{};
    std::uint64_t room = 0;
    if (smallDataUnits > 0) {
      const Item one{
          Data<Instr>{smallDataUnits, {Item{OpWords<Instr>{{words.front()}, none}}}, none}};
      room = sizeofOpCodes(unit, toInt, scale, one) * words.size();
    } else {
      room = sizeofOpCodes(unit, toInt, scale,
                           Item{OpWords<Instr>{{words.begin(), words.end()}, none}});
    }
    lineRooms_.emplace_back(key, room);
    return room;
  }

  // Moves the address on by the size, where it stands.
  static void advance(Address& address, std::uint64_t size) {
    auto* placed = std::get_if<PlacedAddress>(&address);
    if (!placed)
      common::internalError("stepAddress: the address is not placed");
    placed->number += size;
  }

  // ---- Printing one item as generated lines ------------------------------------------

  // Prints the item at the address and moves the address past it.
  void printItem(const std::optional<std::string>& label, Address& address, const Item& x) {
    const list_detail::ItemWords w = itemWords(x);
    std::vector<std::string> texts =
        hasPositions(x) ? disassembly(sNode(x)) : std::vector<std::string>{};
    std::optional<std::string> shown;
    if (label) {
      shown = printedLabel(*label);
      if (labelKind(*shown) == LabelKind::LongLabel) {
        lines_.longLabelLine(list_detail::placedOffset(address, "line"), *shown);
        shown.reset();
      }
    }
    if (w.words.empty()) {
      if (!shown && texts.empty())
        return;
      const std::uint64_t offset = list_detail::placedOffset(address, "line");
      lines_.generatedLine(offset, {}, *w.format, w.perLine, shown,
                           texts.empty() ? std::string_view{} : texts.front());
      for (std::size_t i = 1; i < texts.size(); ++i)
        lines_.disassemblyContinuation(offset, texts[i]);
      return;
    }
    std::uint64_t lineStart = 0;
    std::size_t text = 0;
    const std::span<const expr::Expr> all = w.words;
    for (std::size_t start = 0; start < all.size(); start += static_cast<std::size_t>(w.perLine)) {
      const auto chunk = all.subspan(start, std::min<std::size_t>(static_cast<std::size_t>(w.perLine),
                                                                  all.size() - start));
      const std::uint64_t offset = list_detail::placedOffset(address, "line");
      if (start == 0)
        lines_.generatedLine(offset, chunk, *w.format, w.perLine, shown,
                             texts.empty() ? std::string_view{} : texts.front());
      else
        lines_.generatedLine(offset, chunk, *w.format, w.perLine, std::nullopt,
                             text < texts.size() ? std::string_view(texts[text]) : std::string_view{});
      text = start == 0 ? 1 : text + 1;
      lineStart = offset;
      advance(address, lineSize(chunk, w.smallDataUnits));
    }
    for (; text < texts.size(); ++text)
      lines_.disassemblyContinuation(lineStart, texts[text]);
  }

  // ---- The assembler walk ------------------------------------------------------------------

  // Prints the pending source lines up to and including the node's own
  // line as plain source lines; gives the source after them.
  S sourceThrough(const PositionStack& positions, S source) {
    Split<S> split = splitter_.sourceBeforeCmp(strictlyBefore, std::move(source), positions);
    sourceLines(split.before);
    if (split.at)
      lines_.sourceLine(*split.at);
    return std::move(split.after);
  }

  template <typename Sequence> S walkAsm(const Sequence& items, Address& address, S source) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& x = *items[i];
      if (opcodeNode(x)) {
        if (opCodeCount(x) == 0)
          continue;
        Split<S> split =
            splitter_.sourceBeforeCmp(strictlyBefore, std::move(source), positionsOf(sNode(x)));
        sourceLines(split.before);
        if (split.at)
          printOnLine(*split.at, address, x);
        else
          printItem(std::nullopt, address, x);
        source = std::move(split.after);
        continue;
      }
      if (const auto* start = std::get_if<SectionStart<Instr>>(&x)) {
        const PositionStack& positions = positionsOf(start->node);
        if (positions.empty())
          common::internalError("emitNodeAsm: a section start without a source position");
        if (positions.front().sourcePosition.posLine != 0)
          source = sourceThrough(positions, std::move(source));
        address = start->start.get();
        continue;
      }
      if (const auto* space = std::get_if<SpaceNode<Instr>>(&x)) {
        Split<S> split =
            splitter_.sourceBeforeCmp(strictlyBefore, std::move(source), positionsOf(space->node));
        sourceLines(split.before);
        if (split.at)
          lines_.spaceLine(split.at->sourcePosition.posLine,
                           list_detail::placedOffset(address, "asmline"), split.at->sourceText);
        advance(address, space->size);
        source = std::move(split.after);
        continue;
      }
      if (const auto* macro = std::get_if<MacroStart<Instr>>(&x)) {
        source = sourceThrough(positionsOf(macro->node), std::move(source));
        Items body;
        std::int64_t depth = 0;
        std::size_t j = i + 1;
        for (; j < items.size(); ++j) {
          const Item& y = *items[j];
          if (std::holds_alternative<MacroStart<Instr>>(y)) {
            ++depth;
            continue;
          }
          if (std::holds_alternative<MacroEnd<Instr>>(y)) {
            if (depth == 0)
              break;
            --depth;
            continue;
          }
          body.push_back(&y);
        }
        if (j == items.size())
          common::internalError("emitNodeAsm: a macro expansion without its end");
        walkLab(body, strictlyBefore, address, splitter_.emptySource);
        i = j;
        continue;
      }
      common::internalError("emitNodeAsm: an item the assembler listing does not show");
    }
    return source;
  }

  // An item on its own source line: the first chunk on the code line, the
  // others as continuation lines; the address moves past it.
  void printOnLine(const common::SourcePos& line, Address& address, const Item& x) {
    const list_detail::ItemWords w = itemWords(x);
    const std::span<const expr::Expr> all = w.words;
    const std::int64_t number = line.sourcePosition.posLine;
    for (std::size_t start = 0; start < all.size(); start += static_cast<std::size_t>(w.perLine)) {
      const auto chunk = all.subspan(start, std::min<std::size_t>(static_cast<std::size_t>(w.perLine),
                                                                  all.size() - start));
      const std::uint64_t offset = list_detail::placedOffset(address, "asmline");
      if (start == 0)
        lines_.codeLine(number, offset, chunk, *w.format, w.perLine, line.sourceText);
      else
        lines_.continuationLine(number, offset, chunk, *w.format);
      advance(address, lineSize(chunk, w.smallDataUnits));
    }
  }

  // ---- The walk of the other styles ---------------------------------------------------------

  static bool joinsLabel(const Item& y) {
    if (const auto* w = std::get_if<OpWords<Instr>>(&y))
      return nodeInstrIn(w->node) != nullptr;
    return std::holds_alternative<Data<Instr>>(y) || std::holds_alternative<SpaceNode<Instr>>(y);
  }

  // Prints the item after the source lines before it, moving the address
  // past it; the item's own line goes back to the source.
  void printAfterSource(PosOrdering cmp, const std::optional<std::string>& label,
                        Address& address, const Item& x, const PositionStack& positions,
                        S& source) {
    Split<S> split = splitter_.sourceBeforeCmp(cmp, std::move(source), positions);
    sourceLines(split.before);
    printItem(label, address, x);
    source = split.at ? splitter_.consAt(std::move(*split.at), std::move(split.after))
                      : std::move(split.after);
  }

  template <typename Sequence>
  S walkLab(const Sequence& items, PosOrdering cmp, Address& address, S source) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& x = *items[i];
      if (const auto* w = std::get_if<OpWords<Instr>>(&x); w && w->words.empty()) {
        if (const auto* label = std::get_if<LNode>(&w->node)) {
          const Item* y = i + 1 < items.size() ? items[i + 1] : nullptr;
          if (y && joinsLabel(*y)) {
            const PositionStack& positions = positionsOf(sNode(*y));
            if (splitter_.sourceBeforeCmp(cmp, source, positions).before.empty()) {
              printAfterSource(cmp, label->label, address, *y, positions, source);
              if (const auto* space = std::get_if<SpaceNode<Instr>>(y))
                advance(address, space->size);
              ++i;
              continue;
            }
          }
          printItem(label->label, address, x);
          continue;
        }
      }
      if (std::holds_alternative<OpWords<Instr>>(x) ||
          std::holds_alternative<RelocationNode<Instr>>(x) ||
          std::holds_alternative<Data<Instr>>(x)) {
        printAfterSource(cmp, std::nullopt, address, x, positionsOf(sNode(x)), source);
        continue;
      }
      if (const auto* space = std::get_if<SpaceNode<Instr>>(&x)) {
        printAfterSource(cmp, std::nullopt, address, x, positionsOf(space->node), source);
        advance(address, space->size);
        continue;
      }
      if (const auto* start = std::get_if<SectionStart<Instr>>(&x)) {
        address = start->start.get();
        if (!std::holds_alternative<ImplicitNode>(start->node))
          printAfterSource(cmp, std::nullopt, address, Item{OpWords<Instr>{{}, start->node}},
                           positionsOf(start->node), source);
        continue;
      }
      if (const auto* hll = std::get_if<HLLDirective<Instr>>(&x)) {
        printAfterSource(cmp, std::nullopt, address, Item{OpWords<Instr>{{}, hll->node}},
                         positionsOf(hll->node), source);
        continue;
      }
      // Macro boundaries in these styles show nothing of their own; the
      // expanded items are listed like any other.
      if (std::holds_alternative<MacroStart<Instr>>(x) || std::holds_alternative<MacroEnd<Instr>>(x))
        continue;
      if (std::holds_alternative<AltNode<Instr>>(x) || std::holds_alternative<AltNodeEarly<Instr>>(x))
        common::internalError("realOps1: an alternative item in a listing");
      common::internalError("emitNodeLab: an item the listing does not show");
    }
    return source;
  }

  const AsConfig<Register>& config_;
  LangStyle style_;
  const Splitter<S>& splitter_;
  const Context& context_;
  list_detail::ListLines lines_;
  // The format of the small data being listed, kept while it is in use.
  std::optional<SmallestData> smallData_;
  // The room reused from one item to the next: the words of the item being
  // listed where they are not its own, the values of its data elements,
  // and the relocation requests of its relocated code.
  std::vector<expr::Expr> words_;
  std::vector<expr::Expr> values_;
  std::vector<const RelocationExpr*> requests_;
  // The room of a line by its word count and small data units: a line has
  // at most a few counts.
  using LineRoom = std::pair<std::pair<std::size_t, std::int64_t>, std::uint64_t>;
  std::vector<LineRoom> lineRooms_;
  PositionStack otherPositions_;
};

template <typename Set, typename Register, typename Instr, typename S, typename Context>
void writeListing(const common::ByteSink& sink, const AsConfig<Register>& config,
                  const common::ToolArch& tool, LangStyle style,
                  const std::vector<Section<OpCode<Instr>>>& summarySections,
                  const std::vector<ListGroup<Instr>>& groups, const Splitter<S>& splitter,
                  S source, const Context& context) {
  ListWriter<Set, Register, Instr, S, Context> writer(config, style, splitter, context, sink);
  common::ByteBuilder& out = writer.out();
  for (const auto& [headers, sections] : groups) {
    if (style == LangStyle::SourceAsmStyle) {
      out.append("; Generated by ");
      for (const char c : common::toolNameLong(tool))
        out.appendByte(static_cast<unsigned char>(c) & 0x7F);
      out.append("\n\n");
    } else {
      for (const list::Header& header : headers)
        out.append(list::textHeader(header));
    }
    std::vector<const Fragment<OpCode<Instr>>*> fragments;
    for (const Section<OpCode<Instr>>& section : sections.get())
      for (const Fragment<OpCode<Instr>>& fragment : section.sectionFragments)
        fragments.push_back(&fragment);
    std::stable_sort(fragments.begin(), fragments.end(), [](const auto* a, const auto* b) {
      return a->fragmentId < b->fragmentId;
    });
    list_detail::FragmentItems<OpCode<Instr>> items;
    for (const auto* fragment : fragments)
      items.append(fragment->fragmentNodes);
    if (!items.empty())
      source = writer.walk(items, std::move(source));
  }
  writer.sourceLines(splitter.remaingSource(source));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    out.appendByte('\n');
    if (style != LangStyle::SourceAsmStyle)
      out.append(list::summarize(config, sectionKindSizes(summarySections)));
  }
  writer.flush();
}

} // namespace vornale::translator::assembler

template <> struct vornale::common::EnumInfo<vornale::translator::assembler::LabelKind> {
  static constexpr std::string_view typeName = "LabelKind";
  static constexpr std::array<std::string_view, 2> names = {"ShortLabel", "LongLabel"};
};
