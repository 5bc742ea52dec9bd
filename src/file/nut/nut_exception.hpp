#pragma once
// The calculator simulation's own exception. Module classification raises
// one of its alternatives (an ordinary memory module is refused), so it
// lives with the module files, below the simulator; the simulator raises
// the others.

#include <exception>
#include <memory>
#include <string>
#include <variant>

namespace vornale::file::nut {

struct CannotLoadPluginException {};
struct MemoryModuleNotAccepted {};
struct ModuleChecksumError {
  std::string detail;
};
struct MissingBank1 {};
struct CannotReadSavedState {
  // Where the file goes wrong and how ("line 4: ..."); empty when that is
  // not known.
  std::string detail;
};

class NutException : public std::exception {
public:
  using Alternative = std::variant<CannotLoadPluginException, MemoryModuleNotAccepted,
                                   ModuleChecksumError, MissingBank1, CannotReadSavedState>;

  explicit NutException(Alternative alternative);

  const Alternative& alternative() const noexcept { return state_->alternative; }

  // The text form, the same in every context.
  const char* what() const noexcept override { return state_->text.c_str(); }

private:
  // Shared so that copying the exception cannot fail.
  struct State {
    Alternative alternative;
    std::string text;
  };
  std::shared_ptr<const State> state_;
};

// "Ordinary memory modules are not needed", "Module page checksum error:
// DETAIL", ...; never parenthesised.
void showsPrec(std::string& out, int prec, const NutException& e);

} // namespace vornale::file::nut
