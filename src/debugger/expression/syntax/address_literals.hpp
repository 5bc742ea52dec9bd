#pragma once
// Address literals: "*" followed by an integer literal names a target
// address instead of a number. Which forms are accepted after the star
// follows the configuration's address parser (a plain code address, a plain
// data address, or a code address with an optional "bank:"); the forms that
// name the memory space with "code:" or "data:" are accepted whatever it
// says. The configuration's address function decides how a number becomes a
// full address.

#include "common/address.hpp"
#include "common/coercion.hpp"
#include "common/earley/earley.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "debugger/expression/syntax/term_builders.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"

#include <optional>

namespace vornale::debugger::expression {

// The address literal of the bank literal `bank` and the address literal
// `address`: a code address, the bank passed to the address function.
TermLitAddress bankedAddress(const CreateAddress& createAddress, const TermLitInt& bank,
                             const TermLitInt& address);

template <typename R> struct AddressLiteralProductions {
  // "*" N, or "*" B ":" N under BankedCodeAddress.
  TokenProd<R, ExpressionPtr<R>> addressLiteral;
  // "*" K ":" N with K "code" or "data" in any case.
  TokenProd<R, ExpressionPtr<R>> memoryKindAddress;
  // "*" K ":" B ":" N.
  TokenProd<R, ExpressionPtr<R>> memoryKindBankedAddress;
};

template <typename R>
AddressLiteralProductions<R> addressLiteralProductions(AddressParser addressParser,
                                                       const CreateAddress& createAddress) {
  namespace earley = common::earley;
  const auto literal =
      earley::terminal<Token<R>>([](const Token<R>& t) { return integerLiteral<R>(t); });
  // An integer literal as the address the function makes of its number in
  // `memory`, without bank.
  const auto addressTerminal = [&](MemoryKind memory) {
    return earley::terminal<Token<R>>([createAddress,
                                       memory](const Token<R>& t) -> std::optional<TermLitAddress> {
      auto number = integerLiteral<R>(t);
      if (!number)
        return std::nullopt;
      return TermLitAddress{createAddress(memory, common::toUnsigned(number->value), std::nullopt)};
    });
  };
  const auto codeAddressTerminal = addressTerminal(MemoryKind::Code);
  const auto expression = [](const auto& production) {
    return earley::map(production, [](TermLitAddress a) { return makeExpression<R>(a); });
  };
  const auto afterStar = [&](const auto& production) {
    return earley::keepRight(starToken<R>(), expression(production));
  };

  const auto plainCode = afterStar(codeAddressTerminal);
  TokenProd<R, ExpressionPtr<R>> addressLiteral = plainCode;
  if (addressParser == AddressParser::PlainDataAddress)
    addressLiteral = afterStar(addressTerminal(MemoryKind::Data));
  if (addressParser == AddressParser::BankedCodeAddress)
    addressLiteral = earley::alt<Token<R>, ExpressionPtr<R>>(
        {afterStar(earley::seq(bankPrefix<R>(), literal,
                               [createAddress](TermLitInt bank, TermLitInt address) {
                                 return bankedAddress(createAddress, bank, address);
                               })),
         plainCode});

  const auto memoryKindAddress = afterStar(earley::seq(
      memoryPrefix<R>(), codeAddressTerminal,
      [](MemoryKind memory, TermLitAddress address) { return formAddress(memory, address); }));
  const auto memoryAndBank =
      earley::seq(memoryPrefix<R>(), bankPrefix<R>(),
                  [](MemoryKind memory, TermLitInt bank) { return std::pair(memory, bank); });
  const auto memoryKindBankedAddress =
      afterStar(earley::seq(memoryAndBank, codeAddressTerminal,
                            [](std::pair<MemoryKind, TermLitInt> prefix, TermLitAddress address) {
                              return formAddressBanked(prefix.first, prefix.second, address);
                            }));
  return AddressLiteralProductions<R>{addressLiteral, memoryKindAddress, memoryKindBankedAddress};
}

} // namespace vornale::debugger::expression
