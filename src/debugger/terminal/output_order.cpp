#include "debugger/terminal/output_order.hpp"

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

using InHand = TVar<std::optional<std::uint64_t>>;

// Whether the other channel's thread still has an element written before
// `order`: in hand, or waiting in its channel. An element written later
// than `order` cannot come into the channel before it: write orders rise.
template <typename Other>
bool earlierPending(Transaction& tx, std::uint64_t order, Other& other, const InHand& otherInHand) {
  const std::optional<std::uint64_t> inHand = otherInHand.read(tx);
  const std::optional<std::uint64_t> waiting = other.frontWriteOrder(tx);
  return (inHand && *inHand < order) || (waiting && *waiting < order);
}

template <typename Own, typename Other>
auto takeInTurn(const std::stop_token& stop, Own& own, InHand& ownInHand, Other& other,
                const InHand& otherInHand) {
  return atomically(stop, [&](Transaction& tx) {
    const std::optional<std::uint64_t> order = own.frontWriteOrder(tx);
    if (!order || earlierPending(tx, *order, other, otherInHand))
      retry(tx);
    ownInHand.write(tx, *order);
    return own.read(tx);
  });
}

void release(InHand& inHand) {
  atomically([&](Transaction& tx) { inHand.write(tx, std::nullopt); });
}

} // namespace

std::optional<TokenResponse> OutputOrder::takeAnswer(const std::stop_token& stop) {
  return takeInTurn(stop, responses_, answerInHand_, notifications_, notificationInHand_);
}

void OutputOrder::answerHandled() { release(answerInHand_); }

std::optional<TokenNotification> OutputOrder::takeNotification(const std::stop_token& stop) {
  return takeInTurn(stop, notifications_, notificationInHand_, responses_, answerInHand_);
}

void OutputOrder::notificationHandled() { release(notificationInHand_); }

} // namespace vornale::debugger::kernel::interaction::terminal
