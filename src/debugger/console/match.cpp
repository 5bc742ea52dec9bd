#include "debugger/console/match.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/console/candidates.hpp"

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using Answer = std::expected<MatchInfo, std::string>;

// The words of the line, split at white space; each keeps its place in the
// line so that a parser can be handed the text after it as typed.
std::vector<Word> splitWords(std::string_view line) {
  std::vector<Word> words;
  std::optional<std::size_t> wordStart;
  for (std::size_t offset = 0; offset < line.size();) {
    const std::size_t start = offset;
    const bool space = common::isSpaceChar(common::decodeUtf8At(line, offset));
    if (space && wordStart) {
      words.push_back({line.substr(*wordStart, start - *wordStart), *wordStart});
      wordStart.reset();
    } else if (!space && !wordStart) {
      wordStart = start;
    }
  }
  if (wordStart)
    words.push_back({line.substr(*wordStart), *wordStart});
  return words;
}

// The run of U+0020 at the end of the line; a tab ends it.
std::string_view trailingBlanksOf(std::string_view line) {
  const std::size_t lastOther = line.find_last_not_of(' ');
  return lastOther == std::string_view::npos ? line : line.substr(lastOther + 1);
}

// The entry of a node, null when the node only leads on to longer names.
const CommandDescPtr* entryOf(const ConsoleCommandTree& node) {
  return node.attribute && *node.attribute ? &*node.attribute : nullptr;
}

// The node of the one name that a chain of single words below `node` leads
// to, null when the words branch or end without an entry.
const ConsoleCommandTree* descendToEntry(const ConsoleCommandTree* node) {
  while (entryOf(*node) == nullptr) {
    if (node->children.size() != 1)
      return nullptr;
    node = &node->children.begin()->second;
  }
  return node;
}

std::vector<std::string> keysOf(const std::vector<Candidate>& candidates) {
  std::vector<std::string> keys;
  keys.reserve(candidates.size());
  for (const Candidate& candidate : candidates)
    keys.push_back(*candidate.key);
  return keys;
}

// One lookup of one line: the values derived from the line, shared by every
// step.
class LineMatcher {
public:
  LineMatcher(const ProgramDebugInfo* debugInfo, common::Language language, std::string_view line,
              bool completing)
      : debugInfo_(debugInfo), language_(language), line_(line), completing_(completing),
        words_(splitWords(line)), trailingBlanks_(trailingBlanksOf(line)),
        afterLastWord_(words_.empty() ? 0 : words_.back().offset + words_.back().text.size()) {}

  Answer matchLine(const ConsoleCommandTree& tree) const {
    if (words_.empty() && !completing_) {
      MatchInfo blank = emptyAnswer();
      blank.matchedCommand = Command{NullCommand{}};
      return blank;
    }
    return matchNode(std::nullopt, words_, tree);
  }

private:
  bool lastWordFinished() const { return !trailingBlanks_.empty(); }

  MatchInfo emptyAnswer() const { return mkEmptyInfo(std::string(line_)); }

  MatchInfo undefinedAnswer() const {
    MatchInfo answer = emptyAnswer();
    answer.undefinedCommand = true;
    return answer;
  }

  MatchInfo shortAnswer(std::string expansion) const {
    MatchInfo answer = emptyAnswer();
    answer.shortMatch = true;
    answer.matchExpand = std::move(expansion);
    return answer;
  }

  // The answer that offers several words.
  MatchInfo alternativesAnswer(std::string expansion, std::vector<std::string> keys) const {
    MatchInfo answer = emptyAnswer();
    answer.matchExpand = std::move(expansion);
    answer.matchAlternatives = std::move(keys);
    return answer;
  }

  // Hands the entry's parser the rest of the line as typed: from the first
  // argument word on (the argument words always end the line), or the white
  // space after the last word when there is no argument word. Quoted paths,
  // echo texts and string literals keep their blanks.
  Answer runEntry(const CommandDesc& entry, const std::optional<DisplayFormatter>& formatter,
                  std::span<const Word> arguments) const {
    const std::size_t start = arguments.empty() ? afterLastWord_ : arguments.front().offset;
    auto command = entry.cdParser(debugInfo_, language_, formatter, line_.substr(start));
    if (!command)
      return std::unexpected(std::move(command.error()));
    MatchInfo answer = emptyAnswer();
    answer.matchedCommand = std::move(*command);
    return answer;
  }

  // The words from a modifier written as a word of its own to the end of
  // the line, given the words after it; nothing for a modifier written
  // inside the command word ("print/x").
  std::optional<std::span<const Word>> separateModifierWords(std::string_view modifier,
                                                             std::span<const Word> rest) const {
    // `rest` is a tail of the line's words, so the word before it is in words_.
    if (rest.data() == words_.data())
      return std::nullopt;
    const Word* slashWord = rest.data() - 1;
    if (!slashWord->text.starts_with('/') || slashWord->text.data() + 1 != modifier.data())
      return std::nullopt;
    return std::span<const Word>(slashWord, rest.size() + 1);
  }

  Answer matchNode(std::optional<std::string_view> modifier, std::span<const Word> words,
                   const ConsoleCommandTree& node) const {
    const CommandDescPtr* entry = entryOf(node);
    if (entry && modifier) {
      const CommandDesc& desc = **entry;
      if (!desc.cdFormatter) {
        // A word of its own that begins with "/" ("tty /dev/pts/3", "source
        // /x.lua") is the first argument of a command that takes no modifier.
        if (const auto arguments = separateModifierWords(*modifier, words))
          return desc.cdCompleter ? matchCompletedArguments(*entry, *arguments)
                                  : runEntry(desc, std::nullopt, *arguments);
        return std::unexpected(std::string("not expecting command modifier"));
      }
      // A command with longer names below it drops the modifier and goes on
      // with the words.
      if (node.children.empty()) {
        auto formatter = (*desc.cdFormatter)(*modifier);
        if (!formatter)
          return std::unexpected(std::move(formatter.error()));
        return runEntry(desc, std::move(*formatter), words);
      }
    }
    if (entry && !modifier && (**entry).cdCompleter)
      return matchCompletedArguments(*entry, words);
    return matchWords(words, node);
  }

  // The words after the name of a command with its own completer: all are
  // its arguments. A last argument word still being typed goes to the
  // completer (or, when executing, to the caller) instead of the parser.
  Answer matchCompletedArguments(const CommandDescPtr& entry, std::span<const Word> words) const {
    const bool blankLast = line_.ends_with(' ');
    if (words.empty()) {
      if (blankLast)
        return completerAnswer(entry, {});
      if (completing_)
        return shortAnswer({});
      return runEntry(*entry, std::nullopt, words);
    }
    if (words.size() == 1 && !blankLast)
      return completerAnswer(entry, words.front().text);
    return runEntry(*entry, std::nullopt, words);
  }

  MatchInfo completerAnswer(const CommandDescPtr& entry, std::string_view lastWord) const {
    MatchInfo answer = emptyAnswer();
    answer.matchWithCompleter = entry;
    answer.lastMatchedWord = std::string(lastWord);
    return answer;
  }

  // A line that ends at a command with longer names below it ("delete",
  // beside "delete display") is that command without arguments.
  Answer matchWords(std::span<const Word> words, const ConsoleCommandTree& node) const {
    if (words.empty()) {
      if (!completing_)
        if (const ConsoleCommandTree* found = descendToEntry(&node);
            found && (found == &node || found->children.empty()))
          return runEntry(**entryOf(*found), std::nullopt, words);
      return childKeysInfo(node);
    }
    const std::string_view word = words.front().text;
    const std::span<const Word> rest = words.subspan(1);
    if (const std::size_t slash = word.find('/'); slash != std::string_view::npos)
      return lookupModified(word.substr(0, slash), word.substr(slash + 1), rest, words, node);
    if (!rest.empty() && rest.front().text.starts_with('/'))
      return lookupModified(word, rest.front().text.substr(1), rest.subspan(1), words, node);
    if (rest.empty())
      return lookupLast(word, words, node);
    return lookupMiddle(word, rest, words, node);
  }

  // A word that matches no child: the arguments of the node's command, or
  // nothing at all.
  Answer noCandidate(const ConsoleCommandTree& node, std::span<const Word> words) const {
    if (const CommandDescPtr* entry = entryOf(node))
      return runEntry(**entry, std::nullopt, words);
    return undefinedAnswer();
  }

  Answer adjusted(Answer sub, const std::string& expansion) const {
    if (!sub)
      return sub;
    return adjustForTypedWord(trailingBlanks_, std::move(*sub), expansion);
  }

  Answer adjustedLast(Answer sub, std::span<const Word> rest, const std::string& expansion) const {
    if (!sub)
      return sub;
    return adjustForTypedLastWord(trailingBlanks_, std::move(*sub), rest, expansion);
  }

  MatchInfo resolve(std::optional<std::string_view> modifier, std::span<const Word> rest,
                    const std::vector<Candidate>& candidates) const {
    const NodeMatcher matcher =
        [this](std::optional<std::string_view> pending, std::span<const Word> words,
               const ConsoleCommandTree& node) { return matchNode(pending, words, node); };
    return resolveAmbiguous(line_, matcher, modifier, rest, candidates);
  }

  // A word that more words follow.
  Answer lookupMiddle(std::string_view word, std::span<const Word> rest,
                      std::span<const Word> words, const ConsoleCommandTree& node) const {
    if (const ConsoleCommandTree* child = lookupChild(std::string(word), node.children))
      return matchNode(std::nullopt, rest, *child);
    const std::vector<Candidate> candidates = prefixCandidates(word, node.children);
    if (candidates.empty())
      return noCandidate(node, words);
    if (candidates.size() == 1)
      return matchNode(std::nullopt, rest, *candidates.front().subtree);
    return resolve(std::nullopt, rest, candidates);
  }

  // The last word of the line. While completing, a word without a blank
  // after it is still being typed, so an exact key does not settle it.
  Answer lookupLast(std::string_view word, std::span<const Word> words,
                    const ConsoleCommandTree& node) const {
    if (!completing_ || lastWordFinished())
      if (const ConsoleCommandTree* child = lookupChild(std::string(word), node.children))
        return adjusted(matchNode(std::nullopt, {}, *child), {});
    const std::vector<Candidate> candidates = prefixCandidates(word, node.children);
    if (candidates.empty())
      return noCandidate(node, words);
    if (candidates.size() == 1) {
      std::string remainder = wordRemainder(word, *candidates.front().key);
      if (completing_ && !lastWordFinished())
        return shortAnswer(std::move(remainder));
      return adjusted(matchNode(std::nullopt, {}, *candidates.front().subtree), remainder);
    }
    if (completing_ && lastWordFinished())
      return shortAnswer({});
    std::vector<std::string> keys = keysOf(candidates);
    std::string expansion = commonExpansion(trailingBlanks_, word, keys);
    return alternativesAnswer(std::move(expansion), std::move(keys));
  }

  // A name with a modifier written after "/"; `words` are the words before
  // the name and modifier were taken apart.
  Answer lookupModified(std::string_view name, std::string_view modifier,
                        std::span<const Word> rest, std::span<const Word> words,
                        const ConsoleCommandTree& node) const {
    // A modifier written as a word of its own follows a finished name.
    const bool separateModifier = name.data() + name.size() + 1 != modifier.data();
    const bool nameFinished =
        !completing_ || !rest.empty() || lastWordFinished() || separateModifier;
    if (nameFinished)
      if (const ConsoleCommandTree* child = lookupChild(std::string(name), node.children))
        return adjustedLast(matchNode(modifier, rest, *child), rest, {});
    const std::vector<Candidate> candidates = prefixCandidates(name, node.children);
    if (candidates.empty())
      return noCandidate(node, words);
    if (candidates.size() == 1) {
      std::string remainder = wordRemainder(name, *candidates.front().key);
      if (!nameFinished)
        return shortAnswer(std::move(remainder));
      return adjustedLast(matchNode(modifier, rest, *candidates.front().subtree), rest, remainder);
    }
    if (!rest.empty())
      return resolve(modifier, rest, candidates);
    if (completing_ && lastWordFinished())
      return shortAnswer({});
    std::vector<std::string> keys = keysOf(candidates);
    std::string expansion = commonExpansion(trailingBlanks_, name, keys);
    return alternativesAnswer(std::move(expansion), std::move(keys));
  }

  // What follows a node when no word is typed after it.
  MatchInfo childKeysInfo(const ConsoleCommandTree& node) const {
    if (node.children.empty())
      return emptyAnswer();
    if (node.children.size() == 1)
      return shortAnswer(node.children.begin()->first);
    std::vector<std::string> keys;
    keys.reserve(node.children.size());
    for (const auto& [key, child] : node.children)
      keys.push_back(key);
    return alternativesAnswer({}, std::move(keys));
  }

  const ProgramDebugInfo* debugInfo_;
  common::Language language_;
  std::string_view line_;
  bool completing_;
  std::vector<Word> words_;
  std::string_view trailingBlanks_;
  std::size_t afterLastWord_;
};

} // namespace

std::expected<MatchInfo, std::string> matchCommand(const ProgramDebugInfo* debugInfo,
                                                   common::Language language, std::string_view line,
                                                   bool completing,
                                                   const ConsoleCommandTree& tree) {
  return LineMatcher(debugInfo, language, line, completing).matchLine(tree);
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
