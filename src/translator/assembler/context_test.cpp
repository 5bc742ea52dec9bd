/*
 * Exercises the three ways a position stack can be held: as an entry of a line table, as a line of
 * an inclusion, and as a list of its own. Whichever way it is held, equal content must compare
 * equal, while `shares` reports common storage. A stack is wrapped in a `SourceContext` or
 * replaced by an `RpnContext`, and `Context` holds either kind behind one interface. The lifetime
 * tests follow weak pointers to see which copy releases the text last.
 */
#include "translator/assembler/context.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace vornale::translator::assembler {
namespace {

using common::MyException;
using common::Pos;
using common::SourcePos;

// Stacks list the innermost position first, so this entry comes before `mainLine`. Its source text
// is empty, as only the main line carries text here.
const SourcePos included{Pos<>{"inc.h", 4, 1}, {}};
const SourcePos mainLine{Pos<>{"m.s", 3, 1}, "#include \"inc.h\""};

TEST(Context, AStackOfOneIsItsOwnMainPosition) {
  const Context context = SourceContext{{mainLine}};
  EXPECT_EQ(contextPos(context), mainLine.sourcePosition);
  EXPECT_EQ(mainSourcePos(context), mainLine);
  EXPECT_EQ(contextSourcePos(context), std::vector{mainLine});
}

TEST(Context, AnIncludedLineIsPositionedInItsFile) {
  const Context context = SourceContext{{included, mainLine}};
  EXPECT_EQ(contextPos(context), included.sourcePosition);
  EXPECT_EQ(mainSourcePos(context), mainLine);
  EXPECT_EQ(ctxPos(context), (std::vector{included, mainLine}));
}

// A main source of three lines whose last is `mainLine`.
std::shared_ptr<const LineTable> mainTable() {
  return LineTable::make(
      "m.s", std::make_shared<const common::Bytes>("x\n\n#include \"inc.h\"\n"));
}

TEST(LineTable, SplitsItsTextAtLineFeeds) {
  struct Case {
    common::Bytes text;
    std::vector<common::Bytes> lines;
  };
  // A line feed ends a line and does not begin another: "\n" is one empty line, and "a\nb" gives
  // the same number of lines as "a\nb\n" would. A carriage return stays in the line's text.
  for (const Case& c : {Case{"", {}}, Case{"\n", {""}}, Case{"a", {"a"}}, Case{"a\nb", {"a", "b"}},
                        Case{"a\n\nb\n", {"a", "", "b"}}, Case{"a\r\n\n", {"a\r", ""}}}) {
    const auto table = LineTable::make("f.s", std::make_shared<const common::Bytes>(c.text));
    std::vector<SourcePos> expected;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      expected.push_back(SourcePos{Pos<>{"f.s", static_cast<std::int64_t>(i) + 1, 1}, c.lines[i]});
    std::vector<SourcePos> positions;
    for (std::size_t i = 0; i < table->size(); ++i) {
      positions.push_back(table->position(i));
      // `at` throws if the table has more lines than expected, instead of reading past the end.
      // Too few lines show up in the comparison after the loop.
      EXPECT_TRUE(table->isPosition(i, expected.at(i))) << c.text;
      EXPECT_EQ(table->indexOf(table->lines()[i]), i);
    }
    EXPECT_EQ(positions, expected) << c.text;
  }
}

TEST(LineTable, TellsItsPositionsFromOthersByContent) {
  const auto table = mainTable();
  struct Case {
    SourcePos pos;
    bool isThird;
  };
  // Each false case departs from the third line in one component: text, column, file or line
  // number. All four therefore have to take part in the comparison.
  for (const Case& c : {Case{mainLine, true}, Case{table->position(2), true},
                        Case{SourcePos{Pos<>{"m.s", 3, 1}, {}}, false},
                        Case{SourcePos{Pos<>{"m.s", 3, 2}, mainLine.sourceText}, false},
                        Case{SourcePos{Pos<>{"n.s", 3, 1}, mainLine.sourceText}, false},
                        Case{SourcePos{Pos<>{"m.s", 2, 1}, mainLine.sourceText}, false}})
    EXPECT_EQ(table->isPosition(2, c.pos), c.isThird) << show(c.pos);
}

TEST(PositionStack, AnEntryOfTheLineTableEqualsTheSameStackHeldApart) {
  const auto table = mainTable();
  const PositionStack entry(table, 2);
  const PositionStack own{mainLine};
  const PositionStack twoLevels{included, mainLine};
  struct Case {
    // Held by reference, so the checks read `entry`, `own` and `twoLevels` themselves and not
    // copies of them.
    const PositionStack& stack;
    std::vector<SourcePos> positions;
  };
  for (const Case& c : {Case{entry, {mainLine}}, Case{own, {mainLine}},
                        Case{twoLevels, {included, mainLine}}, Case{PositionStack{}, {}}}) {
    EXPECT_EQ(std::vector<SourcePos>(c.stack), c.positions);
    EXPECT_EQ(c.stack.size(), c.positions.size());
    EXPECT_EQ(c.stack.empty(), c.positions.empty());
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_EQ(c.stack[i], c.positions[i]);
      EXPECT_EQ(c.stack.pos(i), c.positions[i].sourcePosition);
    }
  }
  // The pointer leads into the table's own list of lines, so it identifies the line by address. A
  // stack that did not come from a table has null here.
  EXPECT_EQ(entry.tableLine(), &table->lines()[2]);
  EXPECT_EQ(own.tableLine(), nullptr);
  EXPECT_TRUE(PositionStack(entry).shares(entry));
  EXPECT_TRUE(PositionStack(own).shares(own));
  EXPECT_TRUE(PositionStack(table, 2).shares(entry)); // the one table entry
  // Equal content is not enough to share: these two stacks were built separately. Two empty stacks
  // are equal as well, yet share nothing.
  EXPECT_FALSE(own.shares(PositionStack{mainLine}));
  EXPECT_FALSE(PositionStack{}.shares(PositionStack{}));
  EXPECT_EQ(PositionStack{}.tableLine(), nullptr);
  EXPECT_EQ(entry, own);
  EXPECT_EQ(PositionStack(table, 0), (PositionStack{SourcePos{Pos<>{"m.s", 1, 1}, "x"}}));
  EXPECT_NE(PositionStack(table, 0), entry);
  EXPECT_NE(entry, twoLevels);
  EXPECT_NE(entry, PositionStack{});
  EXPECT_EQ(PositionStack{}, PositionStack{});
  // Comparison runs from the innermost position outwards, and length counts only when one stack is
  // a prefix of the other. The two-level stack is thus less than the one-level `entry`, because
  // its first file name sorts lower.
  EXPECT_LT(PositionStack{}, entry);
  EXPECT_LT(twoLevels, entry); // "inc.h" before "m.s"
  EXPECT_LT(PositionStack(table, 1), entry);
  EXPECT_LT(own, (PositionStack{mainLine, included})); // a prefix first
  EXPECT_EQ(entry.back(), mainLine);
  EXPECT_EQ(twoLevels.back(), mainLine);
}

// A line of an included file shares its file's name and the stack below it
// with the inclusion's other lines, and is the same stack as one held apart.
TEST(PositionStack, ALineOfAnInclusionEqualsTheSameStackHeldApart) {
  const auto table = mainTable();
  const SourcePos nested{Pos<>{"deep.h", 7, 1}, {}};
  // The inclusion holds the file name and the stack of the including line; a stack made from it
  // adds a line number. Number 4 gives inc.h:4 with column 1 and no text, followed by `mainLine`.
  const auto fromMain =
      std::make_shared<const PositionStack::Inclusion>("inc.h", PositionStack(table, 2));
  const auto fromOwn =
      std::make_shared<const PositionStack::Inclusion>("inc.h", PositionStack{mainLine});
  // Built on a stack that itself comes from an inclusion, so reading its third position has to
  // pass through two inclusions.
  const auto twoDeep =
      std::make_shared<const PositionStack::Inclusion>("deep.h", PositionStack(fromMain, 4));
  struct Case {
    PositionStack stack;
    std::vector<SourcePos> positions;
  };
  for (const Case& c : {Case{PositionStack(fromMain, 4), {included, mainLine}},
                        Case{PositionStack(fromOwn, 4), {included, mainLine}},
                        Case{PositionStack(twoDeep, 7), {nested, included, mainLine}}}) {
    const PositionStack apart(c.positions);
    EXPECT_EQ(std::vector<SourcePos>(c.stack), c.positions);
    EXPECT_EQ(c.stack.size(), c.positions.size());
    EXPECT_FALSE(c.stack.empty());
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_EQ(c.stack[i], c.positions[i]) << i;
      EXPECT_EQ(c.stack.pos(i), c.positions[i].sourcePosition) << i;
    }
    EXPECT_EQ(c.stack.back(), mainLine);
    EXPECT_EQ(c.stack, apart);
    // Ordering has to agree with equality across the ways of holding a stack, or a sorted
    // container could keep the same position twice.
    EXPECT_EQ(c.stack <=> apart, std::strong_ordering::equal);
    EXPECT_EQ(c.stack.tableLine(), nullptr);
    EXPECT_TRUE(PositionStack(c.stack).shares(c.stack));
    EXPECT_FALSE(c.stack.shares(apart));
    EXPECT_EQ(contextPos(SourceContext{c.stack}), c.positions.front().sourcePosition);
    EXPECT_EQ(mainSourcePos(SourceContext{c.stack}), mainLine);
  }
  EXPECT_NE(PositionStack(fromMain, 4), PositionStack(fromMain, 5));
  EXPECT_LT(PositionStack(fromMain, 4), PositionStack(fromMain, 5));
  // Each construction from an inclusion makes a stack of its own, even for the same line. This
  // differs from table entries, where two stacks for one index do share.
  EXPECT_FALSE(PositionStack(fromMain, 4).shares(PositionStack(fromMain, 4)));
}

TEST(PositionStack, KeepsItsTableAlive) {
  auto table = mainTable();
  const PositionStack entry(table, 2);
  // From here on the stack is the table's sole owner, so the read below works only if the stack
  // holds a share in the table.
  table.reset();
  EXPECT_EQ(entry.front(), mainLine);
}

// The table goes with its last owner, a shared pointer or a stack: its
// text, which only the table holds, tells when.
TEST(PositionStack, TheLastOwnerReleasesItsTable) {
  auto text = std::make_shared<const common::Bytes>("x\n\n#include \"inc.h\"\n");
  const std::weak_ptr<const common::Bytes> textHeld = text;
  // The pointer is moved so that this function keeps no share of the text. Otherwise the weak
  // pointer could not expire when the table goes.
  auto table = LineTable::make("m.s", std::move(text));
  // The optionals let the test end each owner's life at a chosen point instead of at the end of
  // the scope.
  std::optional<PositionStack> entry(std::in_place, table, 2);
  std::optional<Context> copied = Context{SourceContext{*entry}};
  table.reset();
  EXPECT_FALSE(textHeld.expired());
  PositionStack assigned{mainLine};
  // Replaces a stack of its own with a table entry, so the assignment must drop the old content
  // and take a share in the table.
  assigned = *entry;
  entry.reset();
  PositionStack moved = std::move(assigned);
  // A moved-from stack is empty and holds no share. If it kept one, the text would outlive the
  // last reset below.
  EXPECT_TRUE(assigned.empty());
  EXPECT_EQ(moved.front(), mainLine);
  // Dropping this share leaves `copied` as the last owner, which shows that a context keeps the
  // table alive too.
  moved = PositionStack{};
  EXPECT_FALSE(textHeld.expired());
  EXPECT_EQ(mainSourcePos(*copied), mainLine);
  copied.reset();
  EXPECT_TRUE(textHeld.expired());
  // Without stacks, its shared pointers alone hold it.
  auto aloneBytes = std::make_shared<const common::Bytes>("x\n");
  const std::weak_ptr<const common::Bytes> aloneText = aloneBytes;
  auto alone = LineTable::make("m.s", std::move(aloneBytes));
  auto sharer = alone;
  alone.reset();
  EXPECT_FALSE(aloneText.expired());
  sharer.reset();
  EXPECT_TRUE(aloneText.expired());
}

// A stack of its own, and an RPN step, live as long as their last copy:
// the copies read them after the first holder went.
TEST(PositionStack, OwnStacksAndStepsLiveWithTheirLastCopy) {
  auto text = std::make_shared<const common::Bytes>("#include \"inc.h\"");
  const std::weak_ptr<const common::Bytes> textHeld = text;
  // The main line's text names `text` as its owner, so the weak pointer tells when the last copy
  // of this stack is gone.
  std::optional<PositionStack> own(std::in_place, std::vector{
      included, SourcePos{mainLine.sourcePosition, common::SharedBytes(text, *text)}});
  text.reset();
  std::optional<Context> step = Context{RpnContext{"p.rpn", 12, "LBL 01", std::nullopt}};
  std::vector<PositionStack> stacks(3, *own);
  std::vector<Context> steps(3, *step);
  own.reset();
  step.reset();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(stacks[i].back(), mainLine);
    EXPECT_EQ(steps[i].rpn()->text, "LBL 01");
    // The copies are released one at a time: the text must still be there after the first and
    // second, and gone after the third. Releasing too early or too late fails the check in that
    // round.
    stacks[i] = PositionStack{};
    steps[i] = Context{};
    EXPECT_EQ(textHeld.expired(), i == 2);
  }
}

TEST(Context, AnRpnStepHasOneFlatPosition) {
  const Context step = RpnContext{"p.rpn", 12, "LBL 01", std::nullopt};
  EXPECT_EQ(contextPos(step), (Pos<>{"p.rpn", 12, 1}));
  // The step's own text does not become source text: the position has file, line and column 1,
  // with an empty line.
  EXPECT_EQ(contextSourcePos(step), (std::vector{SourcePos{Pos<>{"p.rpn", 12, 1}, {}}}));
  EXPECT_EQ(contextPos(Context{emptyRpnContext()}), (Pos<>{"", 0, 1}));
  // A position given in the fourth field replaces the one made from file and line, column
  // included.
  const Context explicitStep = RpnContext{"p.rpn", 12, "", Pos<>{"q.rpn", 40, 7}};
  EXPECT_EQ(contextPos(explicitStep), (Pos<>{"q.rpn", 40, 7}));
}

// A context is one pointer wide whichever kind it holds, and the kinds never
// mistake one for the other: an RPN step equals only a step of equal content,
// a line only a line of equal positions, however each is held.
TEST(Context, KindsStayApartAndCompareByContent) {
  const auto table = mainTable();
  const Context entry = SourceContext{PositionStack(table, 2)};
  const Context own = SourceContext{{mainLine}};
  // Names the same file and line as `mainLine`, so the comparison with `own` can differ only by
  // kind.
  const Context step = RpnContext{"m.s", 3, "", std::nullopt};
  const Context sameStep = RpnContext{"m.s", 3, "", std::nullopt};
  const Context otherStep = RpnContext{"m.s", 4, "", std::nullopt};
  const Context copied = step;
  struct Case {
    const Context& a;
    const Context& b;
    bool equal;
  };
  // A default context is a source context with an empty stack; it therefore equals
  // `SourceContext{}` and differs from an empty RPN step.
  for (const Case& c : {Case{entry, own, true}, Case{step, sameStep, true},
                        Case{step, copied, true}, Case{step, otherStep, false},
                        Case{own, step, false}, Case{Context{}, Context{SourceContext{}}, true},
                        Case{Context{}, Context{RpnContext{}}, false}}) {
    EXPECT_EQ(c.a == c.b, c.equal);
    // Checked in both directions, since the operands may be of different kinds or held
    // differently.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
  EXPECT_EQ(step.index(), 1u);
  EXPECT_EQ(step.source(), nullptr);
  EXPECT_EQ(step.rpn()->line, 3);
  EXPECT_EQ(rpnContext(copied), rpnContext(step));
  EXPECT_EQ(own.index(), 0u);
  EXPECT_EQ(own.rpn(), nullptr);
  // Wrapping a stack in a context must keep it a table entry and not flatten it into a list.
  EXPECT_EQ(ctxPos(entry).tableLine(), &table->lines()[2]);
}

TEST(Context, BrokenInvariantsAreInternalErrors) {
  const Context step = RpnContext{};
  // An RPN step has no position stack, and an empty source stack has no first or last position.
  // Both cases throw instead of returning a made-up position.
  EXPECT_THROW(ctxPos(step), MyException);
  EXPECT_THROW(mainSourcePos(step), MyException);
  EXPECT_THROW(contextPos(Context{SourceContext{}}), MyException);
  EXPECT_THROW(mainSourcePos(Context{SourceContext{}}), MyException);
}

TEST(Context, TakesPartInGenericTraversal) {
  const Context context = SourceContext{{mainLine}};
  EXPECT_EQ(dataTypeName(context), "Context");
  EXPECT_EQ(constructorName(context), "Context");
  EXPECT_EQ(constructorName(Context{RpnContext{}}), "RpnContext");
  EXPECT_EQ(constructorFieldNames(context).front(), "ctxPos");
  EXPECT_TRUE(constructorFieldNames(Context{RpnContext{}}).empty());
  int fields = 0;
  forEachField(Context{RpnContext{}}, [&](const auto&) { ++fields; });
  // The traversal visits all four fields of a step even though `constructorFieldNames` gives no
  // names for them.
  EXPECT_EQ(fields, 4);
}

} // namespace
} // namespace vornale::translator::assembler
