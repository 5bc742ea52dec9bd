// Generated constant expressions of C's integer types, evaluated by the
// debugger and compiled by gcc for a target of the same sizes (-m32: int,
// long and pointers 32 bits, long long 64): value and type must agree. gcc
// only compiles, to assembly text, so no library of that target is needed.
// Division by zero, shifts by negative or too large counts, and decimal
// literals that no signed type holds without "u" are left out: C gives
// them no value.

#include "debugger/expression/evaluation/evaluate_fold_test_support.hpp"

#include "common/enum.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_c_differential_test {
namespace {

namespace c = translator::compiler;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;

// A directory of its own, removed with everything in it however the test
// ends.
class ScratchDirectory {
public:
  // The name depends on the process id alone, so two objects alive at once in a process would
  // share one directory, and the first destroyed would empty it for the other. compilerAvailable's
  // object is gone before cValues makes its own.
  ScratchDirectory()
      : path_(std::filesystem::temp_directory_path() /
              ("c-differential-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal without throwing, which matters in
    // a destructor that may run while a failed test unwinds.
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the directory while the other object still uses it.
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// Random C expressions over integer literals, character literals, casts,
// sizeof and every operator but the comma, fully parenthesised.
class Generator {
public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  // Depth bounds the recursion: each nested call gets one less, and depth 0 is a leaf. At greater
  // depths one call in four stops early, so the trees vary in shape. Binary operators take two of
  // the six remaining choices.
  std::string expression(int depth) {
    if (depth == 0 || pick(4) == 0)
      return leaf();
    switch (pick(6)) {
    case 0:
      // The parentheses around the operand keep two minus or plus signs apart: a negated negation
      // is written "-(-(1))", not "--1", which C would read as a decrement.
      return unaryOperators[pick(std::size(unaryOperators))] + ("(" + expression(depth - 1) + ")");
    case 1:
    case 2: return binary(depth);
    case 3:
      return "(" + expression(depth - 1) + " ? " + expression(depth - 1) + " : " +
             expression(depth - 1) + ")";
    case 4: return "(" + castType() + ")(" + expression(depth - 1) + ")";
    default: return "sizeof(" + expression(depth - 1) + ")";
    }
  }

private:
  static constexpr std::array<const char*, 4> unaryOperators = {"-", "~", "!", "+"};
  static constexpr std::array<const char*, 18> binaryOperators = {"+",  "-", "*",  "/", "%",  "<<",
                                                                  ">>", "<", "<=", ">", ">=", "==",
                                                                  "!=", "&", "|",  "^", "&&", "||"};
  static constexpr std::array<const char*, 10> castTypes = {
      "signed char", "unsigned char", "short",         "unsigned short", "int",
      "unsigned",    "long",          "unsigned long", "long long",      "unsigned long long"};
  // These are C source spellings, so each backslash is doubled here. Escapes such as '\377' and
  // '\200' set the top bit of a char, which tests the sign a character literal gets.
  static constexpr std::array<const char*, 12> characters = {
      "'a'",   "'\\0'",  "'\\x41'", "'\\377'", "'\\200'", "'\\''",
      "'\\n'", "'\\\\'", "'\\101'", "'\\xff'", "'\\7'",   "'Z'"};
  // Mostly the edges of the 8, 16, 32 and 64 bit ranges, where a literal changes type or a result
  // wraps: 2147483647 fits an int, while 2147483648 in decimal without a suffix needs long long on
  // this target.
  static constexpr std::array<std::uint64_t, 14> values = {0,
                                                           1,
                                                           2,
                                                           7,
                                                           255,
                                                           32767,
                                                           65535,
                                                           2147483647,
                                                           2147483648,
                                                           4294967295,
                                                           4294967296,
                                                           0x7fffffffffffffff,
                                                           0x8000000000000000,
                                                           0xffffffffffffffff};
  static constexpr std::array<const char*, 8> suffixes = {"",   "u",   "l",  "UL",
                                                          "ll", "uLL", "lu", "U"};

  // Gives an index from 0 to n - 1, both included. n must be at least 1, since 0 - 1 would wrap to
  // the largest size_t.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  std::string castType() { return castTypes[pick(castTypes.size())]; }

  // Writes the value in hexadecimal, octal or decimal, because C picks the type by base as well:
  // without a suffix 0xffffffff is unsigned int, but 4294967295 is long long here.
  std::string integer(std::uint64_t value) {
    std::string suffix = suffixes[pick(suffixes.size())];
    std::ostringstream out;
    switch (pick(3)) {
    case 0: out << std::hex << "0x" << value; break;
    case 1: out << std::oct << "0" << value; break;
    default:
      out << value;
      // Hexadecimal and octal literals may become unsigned by themselves, decimal ones may not. So
      // 9223372036854775808 with suffix "ll" is written with "llu", while one that already has a u
      // keeps its suffix.
      if (value > 0x7fffffffffffffff && suffix.find_first_of("uU") == std::string::npos)
        suffix += "u";
    }
    return out.str() + suffix;
  }

  // Of ten draws, 0 to 6 give an integer, 7 and 8 a character, and 9 the sizeof of a type.
  std::string leaf() {
    const std::size_t kind = pick(10);
    if (kind < 7)
      return integer(values[pick(values.size())]);
    if (kind < 9)
      return characters[pick(characters.size())];
    return "sizeof(" + castType() + ")";
  }

  std::string binary(int depth) {
    const std::string op = binaryOperators[pick(binaryOperators.size())];
    const std::string left = expression(depth - 1);
    std::string right;
    // The right side of these operators is a literal, not a subexpression, so its range is known:
    // divisors run from 1 to 9, which rules out zero and also the overflow of the least value
    // divided by -1. Shift counts run from 0 to 31, below the width of a promoted 32-bit left
    // operand.
    if (op == "/" || op == "%")
      right = integer(1 + pick(9));
    else if (op == "<<" || op == ">>")
      right = integer(pick(32));
    else
      right = expression(depth - 1);
    return "(" + left + " " + op + " " + right + ")";
  }

  std::mt19937 random_;
};

// A value of an integer type as its 64 bits, C's conversion to unsigned
// long long, and the type's integer kind.
struct Typed {
  std::uint64_t bits = 0;
  // -1 stands for no integer type and equals the default branch of the KIND macro in cValues.
  int kind = -1;
  friend bool operator==(const Typed&, const Typed&) = default;
};

// The test compares these texts, so kind and bits must both agree. The bits print as unsigned: an
// int of -1 shows 18446744073709551615.
std::string described(const Typed& typed) {
  const std::string kind = typed.kind < 0
                               ? "no integer type"
                               : std::string(common::show(common::toEnum<IntegerKind>(typed.kind)));
  return kind + " " + std::to_string(typed.bits);
}

// What the debugger gives for the text, or its message.
std::expected<Typed, std::string> debuggerValue(const std::string& text) {
  // The tree is built with its types first, and evaluation then works on that typed tree; a
  // failure in either step comes back as its message.
  const auto typed = buildTree(test::nutTarget(), test::foldContext({}), *test::parsedText(text));
  if (!typed)
    return std::unexpected(typed.error());
  const EvaluatorModule module = evaluator(
      file::dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText, test::nutTarget(),
      Endian::LittleEndian, std::nullopt, std::nullopt, test::foldContext({}));
  const auto value = module.evaluate(*test::parsedText(text), typed->tree);
  if (!value)
    return std::unexpected(value.error());
  const auto* integral = std::get_if<IntegralValue<Reg, DQT>>(&*value);
  if (!integral)
    return std::unexpected("no integer value");
  // sizeof yields a size_t, so the named type is resolved to its underlying part before width and
  // kind are read; gcc's side knows just the basic types.
  const auto part = c::desugar(integral->type).rawTypePart;
  std::optional<std::pair<std::int64_t, IntegerKind>> shape;
  bool isSigned = false;
  if (const auto* s = std::get_if<c::Signed>(&part)) {
    shape = std::pair{s->size.unBitSize, s->kind};
    isSigned = true;
  } else if (const auto* u = std::get_if<c::Unsigned>(&part))
    shape = std::pair{u->size.unBitSize, u->kind};
  // The shape stays empty for a part that is neither Signed nor Unsigned, and the message then
  // shows the type that was found.
  if (!shape)
    return std::unexpected("no integer type: " + common::show(integral->type));
  const auto [width, kind] = *shape;
  auto bits = static_cast<std::uint64_t>(integral->integer);
  // Brings the number to the form gcc's conversion to unsigned long long has, whatever the bits
  // above the type's width were. For an int of -1 the mask leaves 0xffffffff, bit 31 is set, and
  // the upper half is filled with ones; an unsigned int with the same bits stays 4294967295. At
  // width 64 nothing needs changing, and the mask's shift would be undefined.
  if (width < 64) {
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    bits &= mask;
    if (isSigned && (bits >> (width - 1)) != 0)
      bits |= ~mask;
  }
  return Typed{bits, static_cast<int>(common::ordinal(kind))};
}

// The numbers of the data words after each label of the assembly text, in
// order: ".long" words, ".zero" counts of zero bytes.
std::vector<std::vector<std::uint64_t>> labelledWords(std::istream& assembly) {
  std::vector<std::vector<std::uint64_t>> words;
  std::string line;
  while (std::getline(assembly, line)) {
    // A line such as "v0:" opens a new list. Names that begin with a dot are local labels or
    // directives and must not open one, or the positions cValues relies on would shift.
    if (!line.empty() && line.back() == ':' && line.front() != '.' && line.front() != '\t') {
      words.emplace_back();
      continue;
    }
    std::istringstream fields(line);
    std::string directive;
    long long number = 0;
    // Lines before the first label are dropped, as are directives whose first argument is no
    // number, such as ".globl v0". One like ".align 8" passes here but matches neither directive
    // below.
    if (words.empty() || !(fields >> directive >> number))
      continue;
    if (directive == ".long")
      words.back().push_back(static_cast<std::uint32_t>(number));
    else if (directive == ".zero")
      for (long long i = 0; i < number; i += 4)
        words.back().push_back(0);
  }
  return words;
}

// gcc run for the 32-bit target on the source, writing assembly text.
bool compiled(const std::filesystem::path& source, const std::filesystem::path& assembly) {
  // Zero-valued variables are kept out of the bss section, so they appear as data like the others.
  // Warnings are switched off, since generated code overflows freely, and error output is
  // discarded; the exit status alone tells the result.
  const std::string command = "gcc -m32 -S -w -fno-zero-initialized-in-bss -o '" +
                              assembly.string() + "' '" + source.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Whether gcc compiles for the 32-bit target here.
bool compilerAvailable() {
  const ScratchDirectory dir;
  std::ofstream(dir.path() / "empty.c") << "int x;\n";
  return compiled(dir.path() / "empty.c", dir.path() / "empty.s");
}

// gcc's value and type of each expression, compiled in one run, or what
// went wrong.
std::expected<std::vector<Typed>, std::string>
cValues(const std::vector<std::string>& expressions) {
  const ScratchDirectory dir;
  const auto source = dir.path() / "expressions.c";
  const auto assembly = dir.path() / "expressions.s";
  {
    // The enclosing block closes the stream, which flushes the text to disk before gcc opens the
    // file.
    std::ofstream out(source);
    // The numbers must equal the ordinals of IntegerKind, because described turns them back into
    // that enum and debuggerValue fills the same field from common::ordinal. char and signed char
    // are distinct types in C and need separate entries.
    out << "#define KIND(E) _Generic((E), char: 0, signed char: 2, unsigned char: 3, short: 4, "
           "unsigned short: 5, int: 6, unsigned int: 7, long: 8, unsigned long: 9, long long: 10, "
           "unsigned long long: 11, default: -1)\n";
    for (std::size_t i = 0; i < expressions.size(); ++i) {
      const std::string& e = expressions[i];
      // An initialiser of a global must be a constant, so gcc computes the value itself and writes
      // it as data. The conversion extends a negative value's sign: -1 becomes 64 one bits.
      out << "unsigned long long v" << i << " = (unsigned long long)(" << e << ");\n";
      // _Generic takes the type without evaluating the expression. The text can be one macro
      // argument because the generator writes no commas.
      out << "int k" << i << " = KIND(" << e << ");\n";
    }
  }
  if (!compiled(source, assembly))
    return std::unexpected("gcc refuses the generated expressions");
  std::ifstream in(assembly);
  const auto words = labelledWords(in);
  // Each expression defines v and then k, and the words are found by position: expression 3 owns
  // lists 6 and 7. Another number of labels would pair values with the wrong expressions.
  if (words.size() != 2 * expressions.size())
    return std::unexpected("the assembly text has " + std::to_string(words.size()) + " labels");
  std::vector<Typed> values;
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    const auto& value = words[2 * i];
    const auto& kind = words[2 * i + 1];
    if (value.size() != 2 || kind.size() != 1)
      return std::unexpected("unexpected data words for " + expressions[i]);
    // The target is little-endian, so the low word comes first: words 0 and 1 make 4294967296. The
    // kind goes back through a signed 32-bit type so that a stored -1 is -1 again.
    values.push_back(
        Typed{value[0] | value[1] << 32, static_cast<int>(static_cast<std::int32_t>(kind[0]))});
  }
  return values;
}

TEST(CDifferential, GeneratedExpressionsHaveTheValuesAndTypesCGives) {
  // A fixed seed repeats the same sequence of random numbers from run to run, so a failing
  // expression can be met again.
  Generator generator(350);
  std::vector<std::string> expressions;
  for (int i = 0; i < 600; ++i)
    expressions.push_back(generator.expression(4));
  // Tried on a trivial source first, so that a machine without the 32-bit target skips the test,
  // while a refusal of the generated text in cValues still fails it.
  if (!compilerAvailable())
    GTEST_SKIP() << "gcc -m32 -S does not compile here";
  const auto expected = cValues(expressions);
  ASSERT_TRUE(expected) << expected.error();
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    const auto value = debuggerValue(expressions[i]);
    // A debugger error takes part in the comparison as text, so it fails the test and its message
    // is shown beside gcc's result.
    const std::string got = value ? described(*value) : value.error();
    ASSERT_EQ(got, described((*expected)[i])) << "first that differs: " << expressions[i];
  }
}

} // namespace
} // namespace evaluate_c_differential_test
} // namespace vornale::debugger::expression
