#include "common/cli/run.hpp"

#include "common/overloaded.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>

namespace vornale::common::cli::detail {
namespace {

constexpr std::size_t pageWidth = 80;
// The help listing puts the names of an entry in a column of this width,
// indented by two blanks; the help text starts one blank after it.
constexpr std::size_t namesIndent = 2;
constexpr std::size_t namesWidth = 24;
constexpr std::size_t helpColumn = namesIndent + namesWidth + 1;

// Ends the parse at once with `outcome` (a request or an error).
struct Stop {
  Outcome outcome;
};

using Matcher = std::function<std::optional<Value>(const Leaf&)>;

std::optional<Value> evaluate(const NodePtr& node);

NodePtr withCurrent(const Many& many, NodePtr current, Collected collected) {
  return makeNode(
      Many{many.element, std::move(current), std::move(collected), many.atLeastOne, many.combine});
}

// The tree with the first element that `match` accepts replaced by its
// value, in grammar order; null when no element accepts. A choice whose side
// matched is replaced by that side, so the other side is gone.
NodePtr search(const NodePtr& node, const Matcher& match) {
  return std::visit(overloaded{
                        [](const Pure&) -> NodePtr { return nullptr; },
                        [&](const Leaf& leaf) -> NodePtr {
                          std::optional<Value> value = match(leaf);
                          return value ? makeNode(Pure{std::move(*value)}) : nullptr;
                        },
                        [&](const Map& map) -> NodePtr {
                          NodePtr child = search(map.child, match);
                          return child ? makeNode(Map{std::move(child), map.f}) : nullptr;
                        },
                        [&](const Seq& seq) -> NodePtr {
                          for (std::size_t i = 0; i < seq.children.size(); ++i) {
                            if (NodePtr child = search(seq.children[i], match)) {
                              std::vector<NodePtr> children = seq.children;
                              children[i] = std::move(child);
                              return makeNode(Seq{std::move(children), seq.combine});
                            }
                          }
                          return nullptr;
                        },
                        [&](const Alt& choice) -> NodePtr {
                          if (NodePtr left = search(choice.left, match))
                            return left;
                          return search(choice.right, match);
                        },
                        [&](const Many& many) -> NodePtr {
                          if (!many.current) {
                            NodePtr started = search(many.element, match);
                            return started ? withCurrent(many, std::move(started), many.collected)
                                           : nullptr;
                          }
                          if (NodePtr continued = search(many.current, match))
                            return withCurrent(many, std::move(continued), many.collected);
                          std::optional<Value> finished = evaluate(many.current);
                          if (!finished)
                            return nullptr;
                          NodePtr started = search(many.element, match);
                          if (!started)
                            return nullptr;
                          return withCurrent(many, std::move(started),
                                             many.collected.appended(std::move(*finished)));
                        },
                    },
                    node->content);
}

// The value of the tree as the command line has filled it, or nothing when a
// required element is still missing.
std::optional<Value> evaluate(const NodePtr& node) {
  return std::visit(overloaded{
                        [](const Pure& pure) -> std::optional<Value> { return pure.value; },
                        [](const Leaf&) -> std::optional<Value> { return std::nullopt; },
                        [](const Map& map) -> std::optional<Value> {
                          std::optional<Value> value = evaluate(map.child);
                          if (!value)
                            return std::nullopt;
                          return map.f(std::move(*value));
                        },
                        [](const Seq& seq) -> std::optional<Value> {
                          std::vector<Value> values;
                          for (const NodePtr& child : seq.children) {
                            std::optional<Value> value = evaluate(child);
                            if (!value)
                              return std::nullopt;
                            values.push_back(std::move(*value));
                          }
                          return seq.combine(std::move(values));
                        },
                        [](const Alt& choice) -> std::optional<Value> {
                          if (std::optional<Value> left = evaluate(choice.left))
                            return left;
                          return evaluate(choice.right);
                        },
                        [](const Many& many) -> std::optional<Value> {
                          std::vector<Value> values = many.collected.values();
                          if (many.current) {
                            std::optional<Value> value = evaluate(many.current);
                            if (!value)
                              return std::nullopt;
                            values.push_back(std::move(*value));
                          }
                          if (many.atLeastOne && values.empty())
                            return std::nullopt;
                          return many.combine(std::move(values));
                        },
                    },
                    node->content);
}

// ---- Reading the command line ----

// A command-line word that names an option: "--name" or "--name=value", or
// one letter of a group of short switches ("-c", "-crest") with the text of
// the group after it. The views point into the argument.
struct OptionWord {
  bool isLong;
  std::string_view name;
  std::optional<std::string_view> attached;
  std::string written; // the name as written, with its dashes
};

bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

OptionWord longOptionWord(std::string_view arg) {
  const std::size_t equals = arg.find('=');
  if (equals == std::string_view::npos)
    return {true, arg.substr(2), std::nullopt, std::string(arg)};
  return {true, arg.substr(2, equals - 2), arg.substr(equals + 1),
          std::string(arg.substr(0, equals))};
}

// The letter at `at` of a group of short switches.
OptionWord shortOptionWord(std::string_view arg, std::size_t at) {
  std::optional<std::string_view> rest;
  if (at + 1 < arg.size())
    rest = arg.substr(at + 1);
  return {false, arg.substr(at, 1), rest, "-" + std::string(arg.substr(at, 1))};
}

bool namedBy(const Leaf& leaf, const OptionWord& word) {
  if (leaf.kind == LeafKind::Argument)
    return false;
  if (word.isLong)
    return !leaf.mods.longName.empty() && leaf.mods.longName == word.name;
  return leaf.mods.shortName != '\0' && leaf.mods.shortName == word.name[0];
}

// The command line as it is read: the arguments and the index of the next
// one; `groupGoesOn` tells that a switch matched in a group of short
// switches leaves the rest of the group to be read.
struct Reading {
  const std::vector<std::string>& args;
  std::size_t next = 0;
  bool groupGoesOn = false;
};

// Matches the option word against one element; the argument of an option is
// the attached text or the next argument, and a switch with letters behind
// it in a group leaves them to be read.
std::optional<Value> matchOption(const Leaf& leaf, const OptionWord& word, Reading& reading) {
  if (!namedBy(leaf, word))
    return std::nullopt;
  if (leaf.kind != LeafKind::Option) {
    if (word.isLong && word.attached)
      return std::nullopt; // a switch takes no "=value"
    if (leaf.kind == LeafKind::Info)
      throw Stop{InfoRequested{leaf.infoText}};
    if (leaf.kind == LeafKind::Help)
      throw Stop{HelpRequested{}};
    reading.groupGoesOn = word.attached.has_value();
    return leaf.flagValue;
  }
  std::string argument;
  if (word.attached) {
    argument = *word.attached;
  } else if (reading.next < reading.args.size()) {
    argument = reading.args[reading.next++];
  } else {
    throw Stop{UsageError{"The option `" + word.written + "` expects an argument."}};
  }
  auto value = leaf.reader(argument);
  if (!value)
    throw Stop{UsageError{"option " + word.written + ": " + value.error()}};
  return std::move(*value);
}

// The first positional element takes the argument.
std::optional<Value> matchPositional(const Leaf& leaf, const std::string& arg) {
  if (leaf.kind != LeafKind::Argument)
    return std::nullopt;
  auto value = leaf.reader(arg);
  if (!value)
    throw Stop{UsageError{value.error()}};
  return std::move(*value);
}

// What no offered element accepts: an option word, or a positional argument
// (a lone "-" and everything after "--" included) beyond those accepted.
std::string unexpectedArgument(const std::string& arg, bool asOption) {
  return (asOption ? "Invalid option `" : "Invalid argument `") + arg + "'";
}

// ---- Usage line ----

// How much a usage item needs parentheses when it stands among others.
enum class Wrap : std::uint8_t { Never, Maybe, Always };

struct UsageTree {
  enum class Kind : std::uint8_t { Item, All, Choice, Repeat };
  Kind kind;
  std::string text; // Item
  Wrap wrap = Wrap::Never;
  bool optional = false; // Choice: one side yields a value without a match
  std::vector<UsageTree> children;
};

UsageTree noUsage() { return {UsageTree::Kind::All, {}, Wrap::Never, false, {}}; }

std::string optionNames(const Mods& mods, std::string_view separator) {
  std::string out;
  if (mods.shortName != '\0')
    out += std::string("-") + mods.shortName;
  if (!mods.longName.empty()) {
    if (!out.empty())
      out += separator;
    out += "--" + mods.longName;
  }
  return out;
}

std::string describe(const Leaf& leaf, std::string_view separator) {
  std::string names = optionNames(leaf.mods, separator);
  if (leaf.mods.metavar.empty())
    return names;
  return names.empty() ? leaf.mods.metavar : names + " " + leaf.mods.metavar;
}

UsageTree usageTree(const NodePtr& node) {
  return std::visit(
      overloaded{
          [](const Pure&) { return noUsage(); },
          [](const Leaf& leaf) {
            if (leaf.mods.visibility != Visibility::Visible)
              return noUsage();
            const int names = (leaf.mods.shortName != '\0') + !leaf.mods.longName.empty();
            const Wrap wrap = names == 0 ? Wrap::Never : names == 1 ? Wrap::Maybe : Wrap::Always;
            return UsageTree{UsageTree::Kind::Item, describe(leaf, "|"), wrap, false, {}};
          },
          [](const Map& map) { return usageTree(map.child); },
          [](const Seq& seq) {
            UsageTree all{UsageTree::Kind::All, {}, Wrap::Never, false, {}};
            for (const NodePtr& child : seq.children)
              all.children.push_back(usageTree(child));
            return all;
          },
          [](const Alt& choice) {
            const bool optional = evaluate(choice.left) || evaluate(choice.right);
            return UsageTree{UsageTree::Kind::Choice,
                             {},
                             Wrap::Never,
                             optional,
                             {usageTree(choice.left), usageTree(choice.right)}};
          },
          [](const Many& many) {
            UsageTree repeat{
                UsageTree::Kind::Repeat, {}, Wrap::Never, false, {usageTree(many.element)}};
            if (many.atLeastOne && many.collected.empty() && !many.current)
              return repeat;
            return UsageTree{UsageTree::Kind::Choice, {}, Wrap::Never, true, {std::move(repeat)}};
          },
      },
      node->content);
}

// Flattens nested sequences and nested choices and drops empty sequences.
UsageTree simplify(UsageTree tree) {
  using Kind = UsageTree::Kind;
  switch (tree.kind) {
  case Kind::Item: return tree;
  case Kind::Repeat: tree.children[0] = simplify(std::move(tree.children[0])); return tree;
  case Kind::All: {
    std::vector<UsageTree> flat;
    for (UsageTree& child : tree.children) {
      UsageTree s = simplify(std::move(child));
      if (s.kind == Kind::All)
        std::move(s.children.begin(), s.children.end(), std::back_inserter(flat));
      else
        flat.push_back(std::move(s));
    }
    if (flat.size() == 1)
      return std::move(flat.front());
    tree.children = std::move(flat);
    return tree;
  }
  case Kind::Choice: {
    std::vector<UsageTree> flat;
    for (UsageTree& child : tree.children) {
      UsageTree s = simplify(std::move(child));
      if (s.kind == Kind::Choice)
        std::move(s.children.begin(), s.children.end(), std::back_inserter(flat));
      else if (!(s.kind == Kind::All && s.children.empty()))
        flat.push_back(std::move(s));
    }
    tree.children = std::move(flat);
    return tree;
  }
  }
  return tree;
}

// Only what is still required: every choice with an optional side goes.
UsageTree requiredOnly(UsageTree tree) {
  if (tree.kind == UsageTree::Kind::Choice && tree.optional)
    tree.children.clear();
  for (UsageTree& child : tree.children)
    child = requiredOnly(std::move(child));
  return tree;
}

// The items of a rendered usage, each an unbreakable piece of the line.
struct Rendered {
  std::vector<std::string> items;
  Wrap wrap;
};

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty())
      out += separator;
    out += item;
  }
  return out;
}

// Brackets around an optional piece, parentheses around a piece that needs
// them where it stands.
std::vector<std::string> wrapOver(bool optional, Wrap beyond, const Rendered& r) {
  if (r.items.empty())
    return {};
  if (optional)
    return {"[" + joined(r.items, " ") + "]"};
  if (r.wrap > beyond)
    return {"(" + joined(r.items, " ") + ")"};
  return r.items;
}

Rendered render(const UsageTree& tree) {
  using Kind = UsageTree::Kind;
  switch (tree.kind) {
  case Kind::Item: return {{tree.text}, tree.wrap};
  case Kind::All: {
    Rendered out{{}, Wrap::Never};
    int shown = 0;
    for (const UsageTree& child : tree.children) {
      std::vector<std::string> items = wrapOver(false, Wrap::Maybe, render(child));
      if (!items.empty())
        ++shown;
      std::move(items.begin(), items.end(), std::back_inserter(out.items));
    }
    out.wrap = shown == 1 ? Wrap::Never : Wrap::Maybe;
    return out;
  }
  case Kind::Choice: {
    std::vector<Rendered> sides;
    for (const UsageTree& child : tree.children) {
      Rendered r = render(child);
      if (!r.items.empty())
        sides.push_back(std::move(r));
    }
    Rendered choice{{}, Wrap::Never};
    if (sides.size() == 1) {
      choice = std::move(sides.front());
    } else if (!sides.empty()) {
      std::vector<std::string> texts;
      for (const Rendered& side : sides)
        texts.push_back(joined(wrapOver(false, Wrap::Maybe, side), " "));
      choice = {{joined(texts, " | ")}, Wrap::Always};
    }
    return {wrapOver(tree.optional, Wrap::Maybe, choice), Wrap::Never};
  }
  case Kind::Repeat: // no suffix marks repetition: it shows as its element
    return render(tree.children[0]);
  }
  return {{}, Wrap::Never};
}

std::vector<std::string> usageItems(const NodePtr& grammar, bool onlyRequired) {
  UsageTree tree = simplify(usageTree(grammar));
  if (onlyRequired)
    tree = simplify(requiredOnly(std::move(tree)));
  return wrapOver(false, Wrap::Maybe, render(tree));
}

// ---- Filling lines ----

// Appends `pieces` to `out`, whose current line is `column` wide, one blank
// between pieces; a piece that does not fit starts a new line indented by
// `indent`. The first piece always stays on the current line.
void fill(std::string& out, std::size_t column, std::size_t indent,
          const std::vector<std::string>& pieces) {
  bool first = true;
  for (const std::string& piece : pieces) {
    if (first) {
      out += piece;
      column += piece.size();
      first = false;
    } else if (column + 1 + piece.size() <= pageWidth) {
      out += ' ';
      out += piece;
      column += 1 + piece.size();
    } else {
      out += '\n';
      out += std::string(indent, ' ');
      out += piece;
      column = indent + piece.size();
    }
  }
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t'))
      ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n' && text[i] != '\t')
      ++i;
    if (i > start)
      out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

std::string paragraph(std::string_view text, std::size_t indent) {
  std::string out(indent, ' ');
  fill(out, indent, indent, words(text));
  return out;
}

// "Usage: PROG ITEMS" and the program description below it.
std::string usageBlock(const NodePtr& grammar, const ParserInfo& info, std::string_view progName) {
  std::string out = "Usage: " + std::string(progName);
  std::vector<std::string> items = usageItems(grammar, false);
  if (!items.empty()) {
    out += ' ';
    fill(out, out.size(), out.size(), items);
  }
  if (!info.progDesc.empty())
    out += "\n" + paragraph(info.progDesc, 2);
  return out;
}

void listEntries(const NodePtr& node, std::vector<const Leaf*>& out) {
  std::visit(overloaded{
                 [](const Pure&) {},
                 [&](const Leaf& leaf) { out.push_back(&leaf); },
                 [&](const Map& map) { listEntries(map.child, out); },
                 [&](const Seq& seq) {
                   for (const NodePtr& child : seq.children)
                     listEntries(child, out);
                 },
                 [&](const Alt& choice) {
                   listEntries(choice.left, out);
                   listEntries(choice.right, out);
                 },
                 [&](const Many& many) { listEntries(many.element, out); },
             },
             node->content);
}

std::string listing(const NodePtr& grammar) {
  std::vector<const Leaf*> leaves;
  listEntries(grammar, leaves);
  std::string out = "Available options:";
  for (const Leaf* leaf : leaves) {
    if (leaf->mods.visibility == Visibility::Internal || leaf->mods.help.empty())
      continue;
    std::string names = describe(*leaf, ",");
    out += "\n" + std::string(namesIndent, ' ') + names;
    if (names.size() > namesWidth)
      out += "\n" + std::string(helpColumn, ' ');
    else
      out += std::string(namesWidth - names.size() + 1, ' ');
    fill(out, helpColumn, helpColumn, words(leaf->mods.help));
  }
  return out;
}

void writeAll(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Reads a group of short switches one letter at a time, from the position
// of its first letter, up to the switch or option that ends it. A dash
// after the first letter is no switch: the whole argument is an invalid
// option, as written.
std::optional<UsageError> readShortGroup(NodePtr& tree, const std::string& arg, Reading& reading) {
  for (std::size_t at = 1; at < arg.size(); ++at) {
    if (at > 1 && arg[at] == '-')
      return UsageError{unexpectedArgument(arg, true)};
    const OptionWord word = shortOptionWord(arg, at);
    reading.groupGoesOn = false;
    NodePtr next = search(tree, [&](const Leaf& leaf) { return matchOption(leaf, word, reading); });
    if (!next)
      return UsageError{unexpectedArgument("-" + arg.substr(at), true)};
    tree = std::move(next);
    if (!reading.groupGoesOn)
      break;
  }
  return std::nullopt;
}

} // namespace

Outcome runGrammar(const NodePtr& grammar, const std::vector<std::string>& args) {
  Reading reading{args};
  NodePtr tree = grammar;
  bool onlyPositional = false;
  try {
    while (reading.next < args.size()) {
      const std::string& arg = args[reading.next++];
      if (!onlyPositional && arg == "--") {
        onlyPositional = true;
        continue;
      }
      const bool asOption = !onlyPositional && looksLikeOption(arg);
      if (asOption && !arg.starts_with("--")) {
        if (std::optional<UsageError> error = readShortGroup(tree, arg, reading))
          return std::move(*error);
        continue;
      }
      NodePtr next;
      if (asOption) {
        const OptionWord word = longOptionWord(arg);
        next = search(tree, [&](const Leaf& leaf) { return matchOption(leaf, word, reading); });
      } else {
        next = search(tree, [&](const Leaf& leaf) { return matchPositional(leaf, arg); });
      }
      if (!next)
        return UsageError{unexpectedArgument(arg, asOption)};
      tree = std::move(next);
    }
  } catch (Stop& stop) {
    return std::move(stop.outcome);
  }
  if (std::optional<Value> value = evaluate(tree))
    return std::move(*value);
  return UsageError{"Missing: " + joined(usageItems(tree, true), " ")};
}

std::string helpText(const NodePtr& grammar, const ParserInfo& info, std::string_view progName) {
  std::string out;
  if (!info.header.empty())
    out += paragraph(info.header, 0) + "\n\n";
  out += usageBlock(grammar, info, progName) + "\n\n" + listing(grammar) + "\n";
  return out;
}

std::string usageErrorText(const NodePtr& grammar, const ParserInfo& info,
                           std::string_view progName, std::string_view message) {
  // A message of several lines (a reader's parse error) ends with its own
  // line break; one empty line always separates it from the usage line.
  std::string out(message);
  if (!out.ends_with('\n'))
    out += '\n';
  return out + "\n" + usageBlock(grammar, info, progName) + "\n";
}

void exitWith(const NodePtr& grammar, const ParserInfo& info, std::string_view progName,
              const Outcome& outcome) {
  std::visit(overloaded{
                 [](const Value&) {},
                 [&](const HelpRequested&) {
                   writeAll(stdout, helpText(grammar, info, progName));
                   throw ExitRequest{0};
                 },
                 [](const InfoRequested& info) {
                   writeAll(stdout, info.text + "\n");
                   throw ExitRequest{0};
                 },
                 [&](const UsageError& error) {
                   writeAll(stderr, usageErrorText(grammar, info, progName, error.message));
                   throw ExitRequest{info.failureStatus};
                 },
             },
             outcome);
  throw ExitRequest{info.failureStatus};
}

} // namespace vornale::common::cli::detail
