#include "platform/scheme/scheme.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vornale::platform::scheme {
namespace {

Program program(std::string text, std::string expression = "memories") {
  return Program{std::move(text), "r.scm", {}, std::move(expression)};
}

std::string valueText(const Program& p) {
  auto value = runProgram(p);
  if (!value)
    return "error: " + value.error().front();
  return written(*value);
}

std::vector<std::string> errors(const Program& p) {
  auto value = runProgram(p);
  if (value)
    return {"value: " + written(*value)};
  return value.error();
}

TEST(SchemeValues, ConvertsEveryKindTheReadersInspect) {
  const struct {
    const char* expression;
    const char* written;
  } cases[] = {
      {"'sym", "sym"},
      {"'(a (b c) ())", "(a (b c) ())"},
      {"'(0 . 5)", "(0 . 5)"},
      {"'(0 1 . 5)", "(0 1 . 5)"},
      {"(expt 2 100)", "1267650600228229401496703205376"},
      {"-12", "-12"},
      {"\"a \\\"b\"", "\"a \"b\""},
      {"(list #t #f)", "(#t #f)"},
      {"2.5", "2.5"},
      {"#\\x", "#\\x"},
      {"#(1 (2))", "#(1 (2))"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueText(program("", c.expression)), c.written) << c.expression;
}

TEST(SchemeValues, InspectsShapes) {
  auto value = runProgram(program("", "'((0 . 5) (0 1 . 5) sym 7)"));
  ASSERT_TRUE(value);
  const std::vector<Value>* items = properList(*value);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 4u);
  const auto pair = dottedPair((*items)[0]);
  ASSERT_TRUE(pair);
  EXPECT_EQ(*exactInteger(*pair->first), 0);
  EXPECT_EQ(*exactInteger(*pair->second), 5);
  EXPECT_FALSE(dottedPair((*items)[1]));
  EXPECT_FALSE(properList((*items)[1]));
  EXPECT_TRUE(isSymbol((*items)[2], "sym"));
  EXPECT_FALSE(isSymbol((*items)[2], "Sym"));
  EXPECT_FALSE(symbolName((*items)[3]));
}

TEST(SchemeRun, EvaluatesTheExpressionInWhatTheProgramDefined) {
  EXPECT_EQ(valueText(program("(define (f x) (list x x))\n(define memories (f 'a))")), "(a a)");
  EXPECT_EQ(valueText(program("(define n 3)", "(* n 2)")), "6");
}

TEST(SchemeRun, EachRunHasAFreshEnvironment) {
  ASSERT_EQ(valueText(program("(define leftover 1)", "leftover")), "1");
  EXPECT_EQ(errors(program("", "leftover")),
            std::vector<std::string>{"Unbound variable: leftover"});
}

TEST(SchemeRun, AnEmptyProgramLeavesMemoriesUnbound) {
  EXPECT_EQ(errors(program("")), std::vector<std::string>{"Unbound variable: memories"});
}

TEST(SchemeRun, EveryFailingExpressionIsReportedInOrder) {
  const std::string text = "(car 5)\n(define memories '())\n(error \"second\" 'x)\n(define y 1)";
  EXPECT_EQ(
      errors(program(text)),
      (std::vector<std::string>{"In procedure car: Wrong type (expecting pair): 5", "second x"}));
}

TEST(SchemeRun, TheExpressionMustBeOneExpression) {
  EXPECT_EQ(errors(program("(define a 1) (define b 2)", "a b")),
            std::vector<std::string>{"expected a single expression: a b"});
  EXPECT_EQ(errors(program("", "  ")),
            std::vector<std::string>{"expected a single expression:   "});
}

TEST(SchemeRun, AParseErrorIsOneMessageAndNothingRuns) {
  const auto result = errors(program("(define memories '())\n(define x (list 1 2)"));
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.front(), "r.scm:2:21: unexpected end of input while searching for: )");
}

TEST(SchemeRun, ExitIsAnErrorNotAnEnd) {
  for (const char* call : {"(exit 0)", "(exit)", "(quit 1)", "(primitive-exit 0)",
                           "(primitive-_exit 0)", "((@ (guile) primitive-exit) 0)"})
    EXPECT_EQ(errors(program(call)), std::vector<std::string>{"rules file called exit"}) << call;
}

TEST(SchemeRun, RaisingAnyObjectIsAnError) {
  EXPECT_EQ(errors(program("(raise 42)")), std::vector<std::string>{"rules file raised 42"});
  EXPECT_EQ(errors(program("(raise 'oops)")), std::vector<std::string>{"rules file raised oops"});
  EXPECT_EQ(errors(program("(use-modules (ice-9 exceptions))\n"
                           "(raise (make-exception-with-message \"bad\"))")),
            std::vector<std::string>{"bad"});
}

TEST(SchemeRun, ACyclicValueEndsTheConversion) {
  EXPECT_EQ(errors(program("(define memories (list 1 2))\n(set-cdr! (cdr memories) memories)")),
            std::vector<std::string>{"the value of memories is circular"});
  EXPECT_EQ(errors(program("(define memories (list 1))\n(set-car! memories memories)")),
            std::vector<std::string>{"the value of memories is circular"});
}

TEST(SchemeRun, SharedPartsThatAreNoCycleAreKept) {
  EXPECT_EQ(valueText(program("(define x '(a))\n(define memories (list x x))")), "((a) (a))");
}

TEST(SchemeRun, BoundsTheValue) {
  EXPECT_EQ(errors(program("(define memories (iota 2000000))")),
            std::vector<std::string>{"the value of memories has more than 1000000 parts"});
  EXPECT_EQ(errors(program("(define memories (let loop ((n 5000) (v '())) "
                           "(if (= n 0) v (loop (- n 1) (list v)))))")),
            std::vector<std::string>{"the value of memories is nested more than 1000 deep"});
}

TEST(SchemeRun, NamesStayUtf8WhateverTheLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  const std::string value = valueText(program("(define memories '(räm \"ü\"))"));
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(value, "(räm \"ü\")");
}

TEST(SchemeRun, LoadsFromTheLoadPathInOrder) {
  const auto base =
      std::filesystem::temp_directory_path() / ("vornale-scheme-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "first");
  std::filesystem::create_directories(base / "second");
  std::ofstream(base / "first" / "a.scm") << "(define from-a 'first)";
  std::ofstream(base / "second" / "a.scm") << "(define from-a 'second)";
  std::ofstream(base / "second" / "b.scm") << "(define from-b 'second)";
  Program p{"(load-from-path \"a.scm\")\n(load-from-path \"b.scm\")",
            "r.scm",
            {(base / "first").string(), (base / "second").string()},
            "(list from-a from-b)"};
  EXPECT_EQ(valueText(p), "(first second)");
  p.text = "(use-modules (srfi srfi-1))";
  p.expression = "(first '(x y))";
  EXPECT_EQ(valueText(p), "x");
  std::filesystem::remove_all(base);
}

} // namespace
} // namespace vornale::platform::scheme
