// The directives of the header: .import, .local and .postfix.

#include "translator/target/nut/rpn/parser.hpp"

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

const Parser<PostfixKind>& postfixKind() {
  static const Parser<PostfixKind> parser = choice(
      map(keyword("semi-merged-postfix") >> maybe(registerOperand()),
          [](const std::optional<RpnOperand>& operand) {
            SemiMergedPostfix kind;
            if (operand)
              kind.defaultOperand = Boxed<RpnOperand>(*operand);
            return PostfixKind(std::move(kind));
          }),
      withValue(keyword("semi-merged-dual"), PostfixKind(SemiMergedDual{})),
      withValue(keyword("semi-merged-integer-literal"), PostfixKind(SemiMergedIntegerLiteral{})));
  return parser;
}

// A directive that does not fit backs out to the start of its line: the
// header ends there, and the program pass meets the line as a program line.
const Parser<std::optional<ImportKind>>& headerLine() {
  static const Parser<std::optional<ImportKind>> parser = [] {
    using Result = std::optional<ImportKind>;
    auto marker = withValue(lineMarker(discard(lineFeed())), Result());
    auto imports = map(keyword(".import") >> locatedItemList(), [](std::vector<LocatedItem> items) {
      ImportModule modules;
      for (auto& [at, name] : items) {
        modules.names.push_back(std::move(name));
        modules.at.push_back(std::move(at));
      }
      return Result(std::move(modules));
    });
    auto locals = map(keywordList(".local"), [](std::vector<std::string> names) {
      return Result(ImportInstr{std::move(names)});
    });
    auto postfix = lift(
        [](std::vector<std::string> names, char32_t, PostfixKind kind, char32_t, Unit) {
          return Result(PostfixDef{std::move(names), std::move(kind)});
        },
        keywordList(".postfix"), charToken(U'('), postfixKind(), charToken(U')'), spaceConsumer());
    return Parser<Result>(choice(marker, attempt(imports), attempt(locals), attempt(postfix)));
  }();
  return parser;
}

} // namespace vornale::translator::target::nut::rpn
