// The PIC-syntax sources assembled by the PIC assembler gpasm (gputils):
// every byte must land at its program-memory or EEPROM address.

#include "tools/loxwen/mapping.hpp"
#include "tools/loxwen/page_image.hpp"
#include "tools/loxwen/signature.hpp"

#include "tools/loxwen/board_test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

extern char** environ;

namespace vornale::tools::loxwen {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

class Gpasm : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("loxwen_gpasm_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The source wrapped in a processor line, `prologue` and `end`,
  // assembled; the HEX file's bytes by address. gpasm must print nothing:
  // no error, no warning and no message but the one the prologue turns off.
  std::map<std::uint64_t, std::uint8_t> assemble(const std::string& part, const std::string& source,
                                                 const std::string& prologue = "") {
    const fs::path asmPath = dir_ / "image.asm";
    const fs::path hexPath = dir_ / "image.hex";
    const fs::path reportPath = dir_ / "gpasm.out";
    // Message 1301 only says that a `movwf` without its access operand
    // takes the access bank: gpasm (as MPASM) chooses the access bank
    // exactly for a variable in access RAM and the banked form for any
    // other, so the word is right either way.
    std::ofstream(asmPath, std::ios::binary) << "       processor " << part << "\n"
                                             << "       errorlevel -1301\n"
                                             << prologue << source << "       end\n";
    const std::string asmArg = asmPath.string();
    const std::string hexArg = hexPath.string();
    std::vector<char*> argv{const_cast<char*>("gpasm"), const_cast<char*>("-o"),
                            const_cast<char*>(hexArg.c_str()), const_cast<char*>(asmArg.c_str()),
                            nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, reportPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "gpasm", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "gpasm cannot be run; scripts/install-deps installs gputils";
      return {};
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream report(reportPath, std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(report)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, "") << "gpasm reported on its source";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "gpasm failed";
    return readHex(hexPath);
  }

private:
  // Intel HEX: data records (00) at the extended linear address (04) set
  // before them, up to the end record (01); every checksum must hold.
  static std::map<std::uint64_t, std::uint8_t> readHex(const fs::path& path) {
    std::map<std::uint64_t, std::uint8_t> bytes;
    std::ifstream in(path);
    std::uint64_t base = 0;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.size() < 11 || line[0] != ':' || line.size() % 2 != 1) {
        ADD_FAILURE() << "bad record " << line;
        break;
      }
      std::vector<std::uint8_t> record;
      for (std::size_t i = 1; i < line.size(); i += 2)
        record.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
      std::uint8_t sum = 0;
      for (const std::uint8_t b : record)
        sum = static_cast<std::uint8_t>(sum + b);
      EXPECT_EQ(sum, 0) << line;
      const std::size_t count = record[0];
      EXPECT_EQ(record.size(), count + 5) << line;
      const std::uint64_t offset = (std::uint64_t{record[1]} << 8) | record[2];
      switch (record[3]) {
      case 0x00:
        for (std::size_t i = 0; i < count; ++i)
          bytes[base + offset + i] = record[4 + i];
        break;
      case 0x01: return bytes;
      case 0x04: base = ((std::uint64_t{record[4]} << 8) | record[5]) << 16; break;
      default: ADD_FAILURE() << "unexpected record " << line;
      }
    }
    ADD_FAILURE() << "no end record";
    return bytes;
  }

  fs::path dir_;
};

// Word i of the page is i, with bit 15 set on every third word: the Lower
// byte of word i is i's low byte, and the four words of Upper byte g share
// bits 8 and 9, ((4g) >> 8) & 3, which the byte repeats in its four bit
// pairs (times 0x55).
TEST_F(Gpasm, PageImagePlacesBothBlocksAtTheBoardsAddresses) {
  std::vector<std::uint16_t> words;
  for (std::uint16_t i = 0; i < 4096; ++i)
    words.push_back(static_cast<std::uint16_t>((i & 0x3FF) | (i % 3 == 0 ? 0x8000 : 0)));
  struct Case {
    const translator::target::nut::ravivo::RavivoModule* board;
    std::uint16_t page;
    std::uint64_t upper;
    std::uint64_t lower;
  };
  for (const Case& c : {Case{&ravivo41(), 0, 0x0800, 0x2000}, Case{&ravivo41(), 5, 0x1C00, 0x7000},
                        Case{&ravivoD(), 11, 0x3C00, 0xF000}}) {
    const auto bytes =
        assemble(c.board->picPart, pageImageSource(true, c.board->upperBitsAddress,
                                                   c.board->lowerBitsAddress, c.page, words));
    ASSERT_EQ(bytes.size(), 1024u + 4096u) << c.board->picPart << " page " << c.page;
    for (std::uint64_t g = 0; g < 1024; ++g)
      ASSERT_EQ(bytes.at(c.upper + g), ((g >> 6) & 3) * 0x55) << "Upper byte " << g;
    for (std::uint64_t i = 0; i < 4096; ++i)
      ASSERT_EQ(bytes.at(c.lower + i), i & 0xFF) << "Lower byte " << i;
  }
}

TEST_F(Gpasm, SignatureFillsTheEepromByteForByte) {
  // A title with a double quote, a backslash and a non-ASCII character.
  const ROM variant = attach(newROM(), "Q\"\\é", {{8, unbanked(1)}});
  const std::string expected = [] {
    std::string bytes = "Diriderer Ravivo05/Mar/2024  14:07:09Q\"\\\xC3\xA9 in [8]  ";
    bytes.resize(256, '\xFF');
    return bytes;
  }();
  const auto bytes =
      assemble("pic18f2620", signatureSource(true, "05/Mar/2024  14:07:09", {variant}));
  ASSERT_EQ(bytes.size(), 256u);
  for (std::uint64_t i = 0; i < 256; ++i)
    ASSERT_EQ(bytes.at(0xF00000 + i), static_cast<std::uint8_t>(expected[i])) << "byte " << i;
}

// The mapping variables in access RAM, as the firmware keeps them: each
// `movlw` is 0x0E and its value, each `movwf` 0x6E and the variable's
// address (access bank), low byte first.
TEST_F(Gpasm, MappingLoadsEveryVariableWithItsValue) {
  PageMap map;
  for (std::int64_t bank = 1; bank <= 2; ++bank) {
    map[{8, bank}] = 0x20;
    map[{10, bank}] = 0x30;
  }
  const std::string variables = "rom8b1map equ 0x11\nrom8b2map equ 0x12\n"
                                "romab1map equ 0x21\nromab2map equ 0x22\n";
  const auto bytes = assemble("pic18f2620", mappingGroups(true, map), variables);
  // 0x20 into rom8b2map (0x12), rom8b1map (0x11); 0x30 into romab2map
  // (0x22), romab1map (0x21).
  const std::vector<std::uint8_t> expected = {0x20, 0x0E, 0x12, 0x6E, 0x11, 0x6E,
                                              0x30, 0x0E, 0x22, 0x6E, 0x21, 0x6E};
  ASSERT_EQ(bytes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(bytes.at(i), expected[i]) << "byte " << i;
}

} // namespace
} // namespace vornale::tools::loxwen
