// The MI rows that carry expressions and addresses: var-create, var-assign,
// data-evaluate-expression, data-disassemble and the register and memory
// reads, written plainly and as MI clients quote them.

#include "debugger/mi/decoder_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::expression_rows_test {
namespace {

// The line goes in without the dash that starts an MI command. The answer is one text: the shown
// command, with the contexts of its options after " | ", or "error: " and the message.
std::string decoded(std::string_view line) { return test::decodedNut(line); }

// Pairs each line with the whole text expected for it, so the wording of a message and the order
// of its expected items are part of what the rows hold.
void expectRows(const std::vector<test::DecodedRow>& rows) { test::expectDecodedNut(rows); }

// The list has no closing "or": a row adds its own last items, as in `" or \"-s\""`, so that the
// sum reads like the list in the message.
const std::string optionsWithLanguage =
    "\"--frame\", \"--language\", \"--thread\", \"--thread-group\"";
// Built from the constant above while the program starts. Constants of one source file are
// initialized in the order they are written, so this one must stay below it.
const std::string optionsWithLanguageOrEnd = optionsWithLanguage + " or end of input";
// The letters are case-sensitive and fewer than the console's: the memory rows below refuse both
// "X" and "u".
const std::string formatLabel = "format character, one of \"xotdrN\"";

// A plain "-" stands for no name, while the quoted "-" is a variable called "-". The frames "*"
// and "-" both give Fixed, "@" gives Floating, and a number gives an address, so 0x1000 and 4096
// read the same. A dash is taken as the frame mark at once, which is why "-5" fails at its 5 and
// is not read as a negative address. A language option counts only in front of the arguments:
// after the expression it is accepted, but the command stays in C.
TEST(MIVarCreateRows, ReadTheNameTheFrameAndTheExpression) {
  expectRows({
      {"var-create - * x", "VarCreate Nothing Fixed C \"x\""},
      {"var-create - - x", "VarCreate Nothing Fixed C \"x\""},
      {"var-create v @ x", "VarCreate (Just \"v\") Floating C \"x\""},
      {"var-create v - x", "VarCreate (Just \"v\") Fixed C \"x\""},
      {"var-create v 4096 x", "VarCreate (Just \"v\") (FrameAddr 4096) C \"x\""},
      {"var-create v 0x1000 x", "VarCreate (Just \"v\") (FrameAddr 4096) C \"x\""},
      {"var-create v 18446744073709551616 x",
       "error: expecting frame address, number 18446744073709551616 is out of range (0 to "
       "9223372036854775807)"},
      {"var-create \"-\" * x", "VarCreate (Just \"-\") Fixed C \"x\""},
      {"var-create \"a b\" * x+1", "VarCreate (Just \"a b\") Fixed C \"x+1\""},
      {"var-create v* * x", "VarCreate (Just \"v*\") Fixed C \"x\""},
      // After "*", "@" or "-" exactly one blank must follow.
      {"var-create v *x", "error: unexpected 'x', expecting space"},
      {"var-create v *\tx", "error: unexpected tab, expecting space"},
      {"var-create v -5 x", "error: unexpected '5', expecting space"},
      {"var-create v @", "error: unexpected end of input, expecting space"},
      // A damaged literal is reported where it breaks, under the label.
      {"var-create v 0x x", "error: unexpected space, expecting frame address"},
      {"var-create -v * x", "error: unexpected 'v', expecting frame address"},
      {"var-create",
       "error: unexpected end of input, expecting " + optionsWithLanguage + " or name of variable"},
      {"var-create v", "error: unexpected end of input, expecting frame address"},
      {"var-create --language asm v * x", "VarCreate (Just \"v\") Fixed Assembly \"x\""},
      {"var-create v * x --language asm", "VarCreate (Just \"v\") Fixed C \"x\""},
      {"var-create v * \"count + 1\"", "VarCreate (Just \"v\") Fixed C \"count+1\""},
  });
}

// Here "-" is a name like any other, unlike in var-create. The name has no label of its own, so a
// missing one is reported by the quote that could open it.
TEST(MIVarAssignRows, ReadANameAndAnExpression) {
  expectRows({
      {"var-assign v 5", "VarAssign \"v\" \"5\""},
      {"var-assign - 5", "VarAssign \"-\" \"5\""},
      {"var-assign \"a b\" x+1", "VarAssign \"a b\" \"x+1\""},
      {"var-assign v \"x + 1\"", "VarAssign \"v\" \"x+1\""},
      {"var-assign",
       "error: unexpected end of input, expecting " + optionsWithLanguage + " or '\"'"},
      {"var-assign v", "error: unexpected end of input, expecting \"expression\" or '\"'"},
  });
}

// The quoted and the plain spelling must give the same command, and an option may still follow the
// expression.
TEST(MIDataEvaluateExpressionRows, ReadOneExpressionWithoutHistory) {
  EXPECT_EQ(decoded("data-evaluate-expression x+1"), "Print Nothing \"x+1\"");
  EXPECT_EQ(decoded("data-evaluate-expression \"x+1\""), decoded("data-evaluate-expression x+1"));
  // The expression ends before "--", which leaves "--thread 2" to the options. Read as part of the
  // expression, the two dashes would be a decrement operator and the thread would be lost.
  EXPECT_EQ(decoded("data-evaluate-expression x+1 --thread 2"),
            "Print Nothing \"x+1\" | thread id 2");
  // "$1" would name a value of the history, which this command does not read. The tokenizer's own
  // message then stands as the unexpected item, beside all that could have begun an argument.
  expectRows({
      {"data-evaluate-expression", "error: unexpected end of input, expecting " +
                                       optionsWithLanguage + ", \"expression\" or '\"'"},
      {"data-evaluate-expression $1",
       "error: unexpected \"expected register symbol after '$', but got: 1\", expecting " +
           optionsWithLanguage + ", \"expression\" or '\"'"},
      // An error inside the string stands at its opening quote.
      {"data-evaluate-expression \"x+\"", "error: unexpected '+', expecting end of input"},
  });
}

// The mode digit becomes two flags, and 4 and 5 give the same flags as 1 and 3. START ends before
// "-e" even with no blank between them: "a-e1" is the range from a to 1, not a subtraction. The
// order is fixed, with "-s" first. Just one digit is read and no blank is skipped after it, so
// "12" fails at the 2 and a trailing space fails too.
TEST(MIDataDisassembleRows, ReadTheRangeAndOneModeDigit) {
  // Addresses are shown in decimal: 0x100 is 256 and 0x140 is 320.
  const std::string range = "DataDisassemble \"256\" \"320\"";
  const std::string digits = "'0', '1', '2', '3', '4' or '5'";
  expectRows({
      {"data-disassemble -s 0x100 -e 0x140 -- 0", range + " False False"},
      {"data-disassemble -s 0x100 -e 0x140 -- 1", range + " True False"},
      {"data-disassemble -s 0x100 -e 0x140 -- 2", range + " False True"},
      {"data-disassemble -s 0x100 -e 0x140 -- 3", range + " True True"},
      {"data-disassemble -s 0x100 -e 0x140 -- 4", range + " True False"},
      {"data-disassemble -s 0x100 -e 0x140 -- 5", range + " True True"},
      {"data-disassemble -s 0x100 -e 0x140 --0", range + " False False"},
      {"data-disassemble -s0x100 -e 0x140 -- 0", range + " False False"},
      {"data-disassemble -s a-e1 -- 0", "DataDisassemble \"a\" \"1\" False False"},
      {"data-disassemble -s \"0x100\" -e \"0x140\" -- 0", range + " False False"},
      {"data-disassemble -s 0x100 -e 0x140 -- 6", "error: unexpected '6', expecting " + digits},
      {"data-disassemble -s 0x100 -e 0x140 --",
       "error: unexpected end of input, expecting " + digits},
      {"data-disassemble -s 0x100 -e 0x140", "error: unexpected end of input, expecting \"--\""},
      {"data-disassemble -e 0x140 -s 0x100 -- 0",
       "error: unexpected \"-e\", expecting " + optionsWithLanguage + " or \"-s\""},
      {"data-disassemble -s 0x100 -- 0", "error: unexpected '0', expecting \"-e\""},
      {"data-disassemble -s 0x100 -e 0x140 -- 12",
       "error: unexpected '2', expecting " + optionsWithLanguageOrEnd},
      {"data-disassemble -s 0x100 -e 0x140 -- 0 ",
       "error: unexpected space, expecting " + optionsWithLanguageOrEnd},
  });
}

// Register numbers are decimal whatever their leading zeros: "010" is register 10, while the same
// text as a memory offset is 8. No number at all gives the empty list. The command carries no
// expression, so "--language" is missing from the options its errors list.
TEST(MIRegisterValuesRows, ReadAFormatLetterAndRegisterNumbers) {
  expectRows({
      {"data-list-register-values x", "ListRegisterValues FormatHexadecimal []"},
      {"data-list-register-values N 0 1 2", "ListRegisterValues FormatZeroHexadecimal [0,1,2]"},
      {"data-list-register-values x 010", "ListRegisterValues FormatHexadecimal [10]"},
      {"data-list-register-values x 0x1", "error: invalid number \"0x1\""},
      {"data-list-register-values", "error: unexpected end of input, expecting \"--frame\", "
                                    "\"--thread\", \"--thread-group\" or " +
                                        formatLabel},
      {"data-list-register-values --skip-unavailable x",
       "error: unexpected '-', expecting \"--frame\", \"--thread\", \"--thread-group\" or " +
           formatLabel},
      {"data-list-register-values x 1 y", "error: unexpected 'y', expecting \"--frame\", "
                                          "\"--thread\", \"--thread-group\", decimal integer "
                                          "or end of input"},
  });
}

// The format letter needs no blank after it, as in "x4". Whatever follows the columns is taken as
// the optional character first, so "--language c" at the end loses its first dash to it and fails
// at the second; in front of the address it is read as an option. The sign of an offset may stand
// apart from its digits, and sizes of zero are accepted here.
TEST(MIDataReadMemoryRows, ReadOffsetAddressFormatSizesAndCharacter) {
  // No offset, the address 0x1000 in decimal, the format, then word size, rows and columns in the
  // order they are written. The rows add what was read as the character.
  const std::string read = "DataReadMemory Nothing \"4096\" FormatHexadecimal 4 2 8";
  expectRows({
      {"data-read-memory 0x1000 x 4 2 8", read + " Nothing"},
      {"data-read-memory 0x1000 x 4 2 8 .", read + " (Just \".\")"},
      {"data-read-memory 0x1000 x 4 2 8 ab",
       "error: unexpected 'b', expecting " + optionsWithLanguageOrEnd},
      {"data-read-memory 0x1000 x4 2 8", read + " Nothing"},
      {"data-read-memory --language c 0x1000 x 4 2 8", read + " Nothing"},
      // The first character after the columns is the optional character.
      {"data-read-memory 0x1000 x 4 2 8 --language c",
       "error: unexpected '-', expecting " + optionsWithLanguageOrEnd},
      {"data-read-memory -o 16 0x1000 d 1 1 1",
       "DataReadMemory (Just 16) \"4096\" FormatSigned 1 1 1 Nothing"},
      {"data-read-memory -o -4 0x1000 d 1 1 1",
       "DataReadMemory (Just (-4)) \"4096\" FormatSigned 1 1 1 Nothing"},
      {"data-read-memory -o - 4 0x1000 d 1 1 1",
       "DataReadMemory (Just (-4)) \"4096\" FormatSigned 1 1 1 Nothing"},
      {"data-read-memory -o +4 0x1000 d 1 1 1",
       "DataReadMemory (Just 4) \"4096\" FormatSigned 1 1 1 Nothing"},
      {"data-read-memory 0x1000 N 2 1 1",
       "DataReadMemory Nothing \"4096\" FormatZeroHexadecimal 2 1 1 Nothing"},
      {"data-read-memory 0x1000 r 2 1 1",
       "DataReadMemory Nothing \"4096\" FormatRaw 2 1 1 Nothing"},
      {"data-read-memory 0x1000 X 4 2 8", "error: unexpected 'X', expecting " + formatLabel},
      {"data-read-memory 0x1000 u 4 2 8", "error: unexpected 'u', expecting " + formatLabel},
      {"data-read-memory 0x1000 4 2 8", "error: unexpected '4', expecting " + formatLabel},
      {"data-read-memory 0x1000 x 4 2",
       "error: unexpected end of input, expecting '0', integer or the rest of integer"},
      {"data-read-memory 0x1000 x 0 0 0",
       "DataReadMemory Nothing \"4096\" FormatHexadecimal 0 0 0 Nothing"},
  });
}

// Offset and count are read with their prefixes: 0x10 is 16 and an offset of 010 is octal, so 8.
// Only "-o" opens an offset, so "-1" is an address. The two characters are enough to decide it:
// "-offset" is read as "-o" and fails at the f, not taken as the negation of a variable.
TEST(MIDataReadMemoryBytesRows, ReadOffsetAddressAndCount) {
  expectRows({
      {"data-read-memory-bytes 0x1000 16", "DataReadMemoryBytes Nothing \"4096\" 16"},
      {"data-read-memory-bytes -o 4 0x1000 16", "DataReadMemoryBytes (Just 4) \"4096\" 16"},
      {"data-read-memory-bytes -o4 0x1000 16", "DataReadMemoryBytes (Just 4) \"4096\" 16"},
      {"data-read-memory-bytes -o +4 0x1000 16", "DataReadMemoryBytes (Just 4) \"4096\" 16"},
      {"data-read-memory-bytes -o -4 0x1000 16", "DataReadMemoryBytes (Just (-4)) \"4096\" 16"},
      {"data-read-memory-bytes -o - 4 0x1000 16", "DataReadMemoryBytes (Just (-4)) \"4096\" 16"},
      {"data-read-memory-bytes -o 0x10 0x1000 16", "DataReadMemoryBytes (Just 16) \"4096\" 16"},
      {"data-read-memory-bytes -o 010 0x1000 16", "DataReadMemoryBytes (Just 8) \"4096\" 16"},
      {"data-read-memory-bytes -1 16", "DataReadMemoryBytes Nothing \"-1\" 16"},
      {"data-read-memory-bytes -offset 16",
       "error: unexpected 'f', expecting '+', '-', '0' or integer"},
      {"data-read-memory-bytes -o 4 0x1000",
       "error: unexpected end of input, expecting '0' or integer"},
      {"data-read-memory-bytes 0x1000 0", "DataReadMemoryBytes Nothing \"4096\" 0"},
      {"data-read-memory-bytes 0x1000 0x10", "DataReadMemoryBytes Nothing \"4096\" 16"},
      {"data-read-memory-bytes 0x1000 18446744073709551616",
       "error: number 18446744073709551616 is out of range (0 to 9223372036854775807)"},
  });
  // The opening quote must also be recognized right after an offset, not only as the first thing
  // behind the command name.
  EXPECT_EQ(decoded("data-read-memory-bytes -o 0 \"buf\" 16"),
            decoded("data-read-memory-bytes -o 0 buf 16"));
}

// The lines that the cdt-gdb-adapter client sends, with every expression
// and address quoted, decode as their plain spellings.
TEST(MIClientLines, QuotedExpressionsDecodeAsPlainOnes) {
  // The first of each pair is the quoted line, the second the same command with the quotes left
  // out.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"data-evaluate-expression \"x\"", "data-evaluate-expression x"},
      {"var-create - * \"x\"", "var-create - * x"},
      {"data-disassemble -s \"0x100\" -e \"0x140\" -- 0",
       "data-disassemble -s 0x100 -e 0x140 -- 0"},
      {"data-read-memory-bytes -o 0 \"addr\" 16", "data-read-memory-bytes -o 0 addr 16"},
  };
  // Both spellings are decoded in full and compared as text, so no expected command has to be
  // written here.
  for (const auto& [client, plain] : lines) {
    SCOPED_TRACE(client);
    EXPECT_EQ(decoded(client), decoded(plain));
    // Two lines that fail with the same message would also be equal, so the quoted line must
    // decode as well. The search starts and ends at position 0, and `npos` means that the text
    // does not begin with "error".
    EXPECT_EQ(decoded(client).rfind("error", 0), std::string::npos);
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi::expression_rows_test
