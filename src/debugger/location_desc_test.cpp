/*
 * Pins down the text, the construction and the comparison of location descriptions. Expressions
 * come from the shared expression builders, and the same builders supply the register and address
 * texts that printing needs. Printing is checked from a table, while construction and comparison
 * use single expectations. Comparison is tried both across alternatives and within one, with a
 * single part changed at a time.
 */
#include "debugger/location_desc.hpp"

#include "debugger/expression/typing/expression_test_builders.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace vornale::debugger {
namespace {

using expression::test::addressText;
using expression::test::bin;
using expression::test::mk;
using expression::test::num;
using expression::test::Op;
using expression::test::registerText;
using expression::test::sym;
using Reg = translator::target::nut::Reg;

// A code address without a bank; addressText shows it in decimal after "@", so 0x10 appears as
// "@16".
FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

std::string shown(const LocationDesc& location) {
  return showLocationDesc(registerText, addressText, location);
}

// A context that is there: never looked into, so any object stands for it.
std::shared_ptr<const expression::EvalContext<Reg>> someContext() {
  static const auto holder = std::make_shared<int>(0);
  // The aliasing constructor shares ownership of the int but stores the cast pointer. The result
  // is non-null, which is all the comparison test needs, and must never be dereferenced.
  return {holder, reinterpret_cast<const expression::EvalContext<Reg>*>(holder.get())};
}

TEST(ShowLocationDesc, EachAlternativeAsTheUserWritesIt) {
  // Only the literal terms get a star: 4096, 'a' and @7 do, main+4 and $3 do not. A symbol prints
  // as "main" whether it is held as a symbol or as an address expression, so the text does not
  // tell the two apart.
  const struct {
    LocationDesc location;
    std::string text;
  } cases[] = {
      {{FileLocation{"main.c", 42}}, "main.c:42"},
      {{FileLocation{std::nullopt, 42}}, "42"},
      {{FileLocation{std::nullopt, -1}}, "-1"},
      {{SymbolLocation{common::intern("main")}}, "main"},
      {{AddressLocation{num(4096), nullptr}}, "*4096"},
      {{AddressLocation{mk(expression::TermLitChar{U'a'}), nullptr}}, "*'a'"},
      {{AddressLocation{mk(expression::TermLitAddress{code(7)}), nullptr}}, "*@7"},
      {{AddressLocation{bin(Op::Add, sym("main"), num(4)), nullptr}}, "main+4"},
      {{AddressLocation{sym("main"), nullptr}}, "main"},
      {{AddressLocation{mk(expression::TermHistory{3}), nullptr}}, "$3"},
      {{SpecificLocation{code(0x10)}}, "@16"},
      {{BreakHere{code(0x11)}}, "@17"},
      {{BreakHere{std::nullopt}}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(c.location), c.text);
}

TEST(LocationDesc, ASymbolTermIsASymbolLocationAndOtherTermsAddresses) {
  const LocationDesc symbol = locationDesc(sym("main"));
  EXPECT_TRUE(locationDescEqual(symbol, {SymbolLocation{common::intern("main")}}));
  const auto expression = bin(Op::Add, sym("main"), num(4));
  const LocationDesc address = locationDesc(expression);
  const auto* a = std::get_if<AddressLocation>(&address.desc);
  // Stops the test here on failure, since the next lines dereference a.
  ASSERT_NE(a, nullptr);
  // The description must hold the very pointer it was given, not a rebuilt expression.
  EXPECT_EQ(a->address, expression);
  EXPECT_EQ(a->context, nullptr);
}

TEST(LocationDescEqual, ThePartsTheUserWrote) {
  // The two sides call num(4096) separately and differ in context, so equality must come from the
  // expression's value alone.
  const LocationDesc withContext{AddressLocation{num(4096), someContext()}};
  const LocationDesc withoutContext{AddressLocation{num(4096), nullptr}};
  EXPECT_TRUE(locationDescEqual(withContext, withoutContext));
  EXPECT_FALSE(locationDescEqual(withContext, {AddressLocation{num(4097), nullptr}}));

  const LocationDesc here{BreakHere{code(5)}};
  // Even one object compared with itself is unequal, because the current stop is never taken as a
  // known place.
  EXPECT_FALSE(locationDescEqual(here, here));
  EXPECT_FALSE(locationDescEqual(here, {BreakHere{code(5)}}));

  EXPECT_TRUE(locationDescEqual({FileLocation{"a.c", 3}}, {FileLocation{"a.c", 3}}));
  EXPECT_FALSE(locationDescEqual({FileLocation{std::nullopt, 3}}, {FileLocation{"a.c", 3}}));
  EXPECT_FALSE(locationDescEqual({FileLocation{"a.c", 3}}, {FileLocation{"b.c", 3}}));
  EXPECT_FALSE(locationDescEqual({FileLocation{"a.c", 3}}, {FileLocation{"a.c", 4}}));
  EXPECT_TRUE(locationDescEqual({SpecificLocation{code(5)}}, {SpecificLocation{code(5)}}));
  // The number is 5 on both sides; the memory kind alone makes the addresses differ.
  EXPECT_FALSE(
      locationDescEqual({SpecificLocation{code(5)}},
                        {SpecificLocation{FullAddress{Address{5}, MemoryKind::Data, {}}}}));
  // Equal addresses do not help when the alternatives differ.
  EXPECT_FALSE(locationDescEqual({SpecificLocation{code(5)}}, {BreakHere{code(5)}}));
  EXPECT_FALSE(locationDescEqual({SymbolLocation{common::intern("f")}},
                                 {SymbolLocation{common::intern("g")}}));
}

} // namespace
} // namespace vornale::debugger
