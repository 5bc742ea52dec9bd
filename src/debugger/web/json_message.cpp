#include "debugger/web/json_message.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger::web {

using nlohmann::json;

namespace {

// A decimal number as digits × 10^exponent, the digits without leading or
// trailing zeros; zero has no digits and no sign.
struct ExactDecimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;

  bool operator==(const ExactDecimal&) const = default;
};

// Far past any exponent that a digit count within a message can offset, and
// far from overflow.
constexpr std::int64_t exponentCap = std::int64_t(1) << 50;

// The value of a number written as JSON or as std::to_chars writes one:
// [-]digits[.digits][(e|E)[+|-]digits].
ExactDecimal exactDecimalOf(std::string_view text) {
  ExactDecimal decimal;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    decimal.negative = true;
    ++i;
  }
  std::int64_t fractionDigits = 0;
  bool inFraction = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      inFraction = true;
      continue;
    }
    if (!decimal.digits.empty() || text[i] != '0')
      decimal.digits += text[i];
    if (inFraction)
      ++fractionDigits;
  }
  std::int64_t exponent = 0;
  if (i < text.size()) {
    ++i;
    const bool negativeExponent = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
      ++i;
    for (; i < text.size(); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), exponentCap);
    if (negativeExponent)
      exponent = -exponent;
  }
  if (decimal.digits.empty())
    return ExactDecimal{};
  const std::size_t significant = decimal.digits.find_last_not_of('0') + 1;
  exponent += static_cast<std::int64_t>(decimal.digits.size() - significant) - fractionDigits;
  decimal.digits.resize(significant);
  decimal.exponent = exponent;
  return decimal;
}

// The exact value of a double: its digits written out in full (a double
// has at most 767 significant digits).
ExactDecimal exactDecimalOf(double value) {
  char text[800];
  const std::to_chars_result written =
      std::to_chars(std::begin(text), std::end(text), value, std::chars_format::scientific, 766);
  return exactDecimalOf(std::string_view(text, written.ptr));
}

// The number as a JSON integer when it is an integer in [-2^63, 2^64).
std::optional<json> integerOf(const ExactDecimal& decimal) {
  constexpr std::size_t maxDigits = 20;
  if (decimal.digits.empty())
    return json(std::uint64_t{0});
  if (decimal.exponent < 0 ||
      decimal.digits.size() +
              static_cast<std::size_t>(std::min<std::int64_t>(decimal.exponent, maxDigits)) >
          maxDigits)
    return std::nullopt;
  const std::string whole =
      decimal.digits + std::string(static_cast<std::size_t>(decimal.exponent), '0');
  std::uint64_t magnitude = 0;
  if (std::from_chars(whole.data(), whole.data() + whole.size(), magnitude).ec != std::errc())
    return std::nullopt;
  if (!decimal.negative)
    return json(magnitude);
  constexpr std::uint64_t int64Magnitude = std::uint64_t(1) << 63;
  if (magnitude > int64Magnitude)
    return std::nullopt;
  return json(static_cast<std::int64_t>(0 - magnitude));
}

// A number as the text it was written with: a binary value of the text's
// bytes, which no reader takes for a number and the writer writes back as
// that text.
json writtenNumber(const std::string& written) {
  return json::binary(json::binary_t::container_type(written.begin(), written.end()));
}

// A number that the JSON reader took as floating point (it has a fraction
// or an exponent, or it is an integer past 64 bits), as a value that holds
// exactly the number written.
json exactNumber(double read, const std::string& written) {
  const ExactDecimal value = exactDecimalOf(written);
  if (std::optional<json> integer = integerOf(value))
    return *std::move(integer);
  if (exactDecimalOf(read) == value && exactDecimalOf(encodeMessage(json(read))) == value)
    return read;
  return writtenNumber(written);
}

// Builds the decoded value from the reader's events, with the numbers made
// exact and a request's numeric id kept as written, and stops at the first
// level past `maxJsonDepth` and at the first value past `maxJsonValues`.
// Each open array or object is held by a pointer into its parent, which
// gets no other element while it is open.
class MessageBuilder {
public:
  json& root() { return root_; }
  Undecodable failure() const { return failure_; }

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  // The reader gives a number written with a minus sign as a signed
  // integer, one without as an unsigned one; JSON writes no leading zeros,
  // so each integer's text is its decimal, and the signed zero's is "-0".
  bool number_integer(json::number_integer_t value) {
    return add(atRequestId() ? writtenNumber(value == 0 ? "-0" : std::to_string(value))
                             : json(value));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return add(atRequestId() ? writtenNumber(std::to_string(value)) : json(value));
  }
  bool number_float(json::number_float_t value, const json::string_t& written) {
    return add(atRequestId() ? writtenNumber(written) : exactNumber(value, written));
  }
  bool string(json::string_t& value) { return add(std::move(value)); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(json::object()); }
  bool key(json::string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception&) {
    failure_ = Undecodable::NoJsonText;
    return false;
  }

private:
  // Whether the value now read is the "id" of a request: a member of the
  // message's object, or of an object that is an entry of the message's
  // array (a batch).
  bool atRequestId() const {
    return key_ == "id" && !open_.empty() && open_.back()->is_object() &&
           (open_.size() == 1 || (open_.size() == 2 && root_.is_array()));
  }

  // Where the value now stands; nothing past the value limit.
  json* insert(json value) {
    if (++values_ > maxJsonValues) {
      failure_ = Undecodable::TooManyValues;
      return nullptr;
    }
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& member = parent[key_];
    member = std::move(value);
    return &member;
  }
  bool add(json value) { return insert(std::move(value)) != nullptr; }

  bool open(json container) {
    if (open_.size() >= static_cast<std::size_t>(maxJsonDepth)) {
      failure_ = Undecodable::NoJsonText;
      return false;
    }
    json* added = insert(std::move(container));
    if (added)
      open_.push_back(added);
    return added != nullptr;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  json root_;
  std::vector<json*> open_;
  std::string key_;
  std::size_t values_ = 0;
  Undecodable failure_ = Undecodable::NoJsonText;
};

} // namespace

std::expected<json, Undecodable> decodeMessage(std::string_view bytes) {
  MessageBuilder builder;
  if (!json::sax_parse(bytes.begin(), bytes.end(), &builder))
    return std::unexpected(builder.failure());
  return std::move(builder.root());
}

namespace {

void appendEncoded(std::string& out, const json& value) {
  const auto dumped = [](const json& v) {
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  if (value.is_binary()) {
    out.append(value.get_binary().begin(), value.get_binary().end());
  } else if (value.is_object()) {
    out += '{';
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (member != value.begin())
        out += ',';
      out += dumped(member.key());
      out += ':';
      appendEncoded(out, member.value());
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (auto element = value.begin(); element != value.end(); ++element) {
      if (element != value.begin())
        out += ',';
      appendEncoded(out, *element);
    }
    out += ']';
  } else {
    out += dumped(value);
  }
}

} // namespace

std::string encodeMessage(const json& value) {
  std::string out;
  appendEncoded(out, value);
  return out;
}

} // namespace vornale::debugger::web
