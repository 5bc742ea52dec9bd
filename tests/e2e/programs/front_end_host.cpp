// The web server for the browser test: the real dispatcher and front-end
// state on a free loopback port, with a display that shows "HELLO" and the
// BAT annunciator. Prints the port, then one line for every front end that
// registers ("link") or ends ("end"), and every key event ("key CODE").

#include "debugger/nut/rpc.hpp"
#include "debugger/nut/ui.hpp"
#include "debugger/web/web_server.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

using namespace vornale;
using namespace vornale::debugger;

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The display with `text` (capital letters) from its first position on and
// the BAT annunciator lit.
simulator::LCD helloDisplay(const std::string& text) {
  simulator::LCD lcd = simulator::newLCD;
  lcd._lcdOn = true;
  lcd._annunciators = 0x0800;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned code = static_cast<unsigned>(text[i] - '@');
    lcd._regs[0][i] = code & 0xF;
    lcd._regs[1][i] = (code >> 4) & 0xF;
    lcd._regs[2][i] = 0;
  }
  return lcd;
}

} // namespace

int main() {
  simulator::Peripherals peripherals = simulator::newPeripherals();
  peripherals._lcd = helloDisplay("HELLO");
  target::nut::UICell uiCell(target::nut::newUI(peripherals._lcd));
  target::nut::CPUStateCell cpuCell(
      target::nut::newNutState(translator::target::nut::defaultOptionsNut(), peripherals));
  const target::nut::InterfaceRPC rpc = target::nut::newInterfaceRPC(
      [](std::int64_t code, simulator::KeyStatus, std::uint64_t,
         std::uint64_t) -> std::expected<void, std::string> {
        say("key " + std::to_string(code));
        return {};
      },
      [](const std::string&) {});
  const target::nut::Notify notify = [](const kernel::interaction::Notification&) {};

  const std::unique_ptr<platform::http::Server> server = web::bindWebServer(0);
  say(std::to_string(server->port()));
  web::webServer(
      *server,
      [&](const nlohmann::json& message, std::uint64_t link) {
        return target::nut::dispatchRPC(rpc, message, link);
      },
      [&](const web::ConnectionEvent& event) {
        std::visit([&](const auto& e) { target::nut::addConnection(notify, uiCell, cpuCell, e); },
                   event);
        say(std::holds_alternative<target::nut::ConnectionEnded>(event) ? "end" : "link");
      });
}
