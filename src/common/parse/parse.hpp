#pragma once
// The parser kernel on which every text format of the toolchain is parsed.
//
// Model
// -----
// A parser runs over an input from a state (see core.hpp: the input and a
// position of offset, line and column) and gives a Reply: success with a
// value, or failure with an error, and in both cases whether it consumed
// input. Inputs are UTF-8 texts decoded to code points, or byte strings
// read one character per byte. Lines and columns count from 1; a tab moves
// to the next tab stop (every 8 columns unless the input says otherwise).
//
// - A failure after consuming input is final: no alternative is tried
//   (attempt(p) turns it into one without, back at the start).
// - A failure without consuming input lets the next alternative of a choice
//   try at the same position. When all alternatives fail so, their errors
//   merge: errors at one position unite their unexpected, expected and
//   custom items; of errors at different positions the further one stands.
// - A success carries hints: expected items still pending at its end, such
//   as what a repetition's last, failed attempt expected, or what the
//   alternatives before a successful empty one expected. Hints join the
//   expected items of an error that the following parser raises at the same
//   position, unless that error names only explicit failure messages; a
//   step that consumes input drops them.
// - label(name, p) replaces the expected items of p's failure without
//   consumption by the name; p's pending hints become the name, or "the
//   rest of " + name when p consumed input. An empty name hides p.
// - fail(message) raises a custom item; eof() expects the end of input.
//
// Writing grammars
// ----------------
// Parsers are small values; combinators take parsers, Rules (by reference),
// characters and texts, and build new parsers without type erasure, so
// that composition costs nothing at run time:
//
//   auto digits = some(digitChar());                    // vector<char32_t>
//   auto pair = seq(identifier, single('=') >> value);  // tuple
//   auto sum = lift([](Integer a, Integer b) { return a + b; },
//                   number << single('+'), number);
//   auto keyword = chunk("near") | chunkIgnoreCase("far");
//   auto again = andThen(anySingle(), [](char32_t c) { return single(c); });
//
// Call the combinators qualified (parse::lift) or by a using-directive for
// the namespace; a >> b keeps b's value, a << b keeps a's, a | b chooses.
//
// Parser<T> holds any parser of T behind one type; Rule<T> is a rule that
// other parsers use by reference, for recursive grammars:
//
//   struct Grammar {
//     Rule<Expr> expr;
//     Grammar() { expr.define(chainl1(term, addOp)); ... }
//   };
//
// sequence(...) writes a sequence as a function of its steps, and
// primitive(...) a parser by hand from a function of the state (see Reply
// and the helpers failureHere and emptyFailure in core.hpp). Errors
// render with errorTextMultiLine (error.hpp) or the one-line form of
// common/parse_util.hpp; run.hpp runs a parser over a text.

#include "common/parse/char.hpp"
#include "common/parse/combinator.hpp"
#include "common/parse/core.hpp"
#include "common/parse/error.hpp"
#include "common/parse/run.hpp"
