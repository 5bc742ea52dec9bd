// The semihosting state: the standard streams of a new state, the
// operations of host files, and the closing of every host file.

#include "common/io_failure.hpp"
#include "common/utf8.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/target/err_no.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/semihosting.hpp"

#include <cerrno>
#include <utility>

namespace vornale::debugger::target {

namespace {

// Names the program's output in the failure of a character it cannot have.
const std::string outputName = "<stdout>";

// Wraps a character count as a target int, the form in which the writers report success.
SemiValue count(const expression::TypeSystem& types, std::size_t n) {
  return expression::IntegralValue<TargetRegister, expression::DQT>{std::nullopt, types.int_,
                                                                    static_cast<std::int64_t>(n)};
}

// The characters whose codes are the values' raw bits; a code that is no
// Unicode scalar value (above U+10FFFF, a surrogate, or a value without raw
// bits) fails as an I/O failure of the named stream.
std::u32string characters(const std::vector<SemiValue>& values, const std::string& name) {
  std::u32string text;
  text.reserve(values.size());
  for (const SemiValue& value : values) {
    const std::optional<std::uint64_t> bits = expression::rawValueBits(value);
    if (!bits || *bits > 0x10FFFF || (*bits >= 0xD800 && *bits <= 0xDFFF))
      throw common::IOFailure(name, "write", EILSEQ);
    text.push_back(static_cast<char32_t>(*bits));
  }
  return text;
}

// Counts characters, not bytes: the two bytes C3 A9 are one character and count as 1.
std::size_t characterCount(const std::string& text) { return common::decodeUtf8(text).size(); }

} // namespace

// Widens each character read to a 64-bit code. A host I/O failure comes back as error text rather
// than an exception. The interrupt is a plain pointer that is not kept, so it has to live only as
// long as the call.
std::expected<std::vector<std::uint64_t>, std::string>
hostFileReader(platform::HostFile& file, std::int64_t count,
               const platform::ReadInterrupt* interrupt) {
  return tryHostIO([&] {
    const std::u32string read = file.read(count, interrupt);
    return std::vector<std::uint64_t>(read.begin(), read.end());
  });
}

std::expected<SemiValue, std::string> hostFileWriter(platform::HostFile& file,
                                                     const expression::TypeSystem& types,
                                                     const std::vector<SemiValue>& values) {
  return tryHostIO([&] {
    // The whole list is converted before the write starts, so a bad value at the end still leaves
    // the file without the good ones before it.
    file.write(characters(values, file.name()));
    return count(types, values.size());
  });
}

// The text is already UTF-8 and is written as it is; it is decoded only to count its characters.
std::expected<SemiValue, std::string> hostFileStringWriter(platform::HostFile& file,
                                                           const expression::TypeSystem& types,
                                                           const std::string& text) {
  return tryHostIO([&] {
    file.writeText(text);
    return count(types, characterCount(text));
  });
}

// Each closure holds its own share of the file and ignores the handle passed by the caller, so the
// terminal has no influence on a host file. The handle set at the end is what marks the entry as a
// host file when everything is closed.
FileDescriptor hostFileDescriptor(HostHandle file) {
  FileDescriptor descriptor;
  descriptor.writeFunction = [file](const expression::TypeSystem& types, const HostHandle&,
                                    const std::vector<SemiValue>& values) {
    return hostFileWriter(*file, types, values);
  };
  descriptor.putString = [file](const expression::TypeSystem& types, const HostHandle&,
                                const std::string& text) {
    return hostFileStringWriter(*file, types, text);
  };
  descriptor.readFunction = [file](const expression::TypeSystem&, const HostHandle&,
                                   std::int64_t n) { return hostFileReader(*file, n); };
  // The move has to come last, because the closures above copy the handle from the same parameter.
  descriptor.getHandle = std::move(file);
  return descriptor;
}

// The standard streams use the terminal passed on each call instead of capturing one, so replacing
// the state's terminal needs no new table. Their own handle stays empty, which is why closing the
// host files leaves them in place.
SemiHostingState newSemiHostingState(HostHandle terminal, OutputSink sink,
                                     std::shared_ptr<platform::ReadInterrupt> interrupt) {
  FileDescriptor input;
  input.readFunction =
      [interrupt = std::move(interrupt)](
          const expression::TypeSystem&, const HostHandle& tty,
          std::int64_t n) -> std::expected<std::vector<std::uint64_t>, std::string> {
    // Tested before the count is looked at, so even a request for 0 characters is refused without
    // a terminal.
    if (!tty)
      return std::unexpected(std::string("read from stdin only supported on proper tty"));
    return hostFileReader(*tty, n, interrupt.get());
  };

  FileDescriptor output;
  output.writeFunction =
      [sink](const expression::TypeSystem& types, const HostHandle& tty,
             const std::vector<SemiValue>& values) -> std::expected<SemiValue, std::string> {
    if (tty)
      return hostFileWriter(*tty, types, values);
    // Only the conversion runs inside the I/O guard. The sink is called outside it, so an
    // exception thrown by the sink reaches the caller and is not turned into error text.
    const auto text = tryHostIO([&] { return common::encodeUtf8(characters(values, outputName)); });
    if (!text)
      return std::unexpected(text.error());
    sink(*text);
    return count(types, values.size());
  };
  output.putString = [sink](const expression::TypeSystem& types, const HostHandle& tty,
                            const std::string& text) -> std::expected<SemiValue, std::string> {
    if (tty)
      return hostFileStringWriter(*tty, types, text);
    sink(text);
    return count(types, characterCount(text));
  };

  SemiHostingState state{std::move(terminal), {}};
  state._fileDescriptors.emplace(stdinDescriptor,
                                 std::make_shared<const FileDescriptor>(std::move(input)));
  state._fileDescriptors.emplace(stdoutDescriptor,
                                 std::make_shared<const FileDescriptor>(std::move(output)));
  return state;
}

// Returns a new state and leaves the given table as it was. The entries are shared, however, so
// the files are closed for the old state as well.
SemiHostingState closeAllOpenHostedFiles(const SemiHostingState& state) {
  SemiHostingState kept{state.mTty, {}};
  for (const auto& [number, descriptor] : state._fileDescriptors) {
    if (!descriptor->getHandle) {
      kept._fileDescriptors.emplace(number, descriptor);
      continue;
    }
    // A failed close leaves nothing to keep: the descriptor is released.
    (void)tryHostIO([&] { descriptor->getHandle->close(); });
  }
  return kept;
}

// The driver can be const because the flag lives in an object reached through its pointers.
void raiseSemiHostingInterrupt(const Driver& driver) {
  driver.rendezvous->semiHostingInterrupt->raise();
}

void clearSemiHostingInterrupt(const Driver& driver) {
  driver.rendezvous->semiHostingInterrupt->clear();
}

} // namespace vornale::debugger::target
