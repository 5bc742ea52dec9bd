#include "platform/http/http_server.hpp"

#include <gtest/gtest.h>

namespace vornale::platform::http {
namespace {

TEST(ParseRequestHead, GivesMethodTargetAndHeadersInOrder) {
  const std::optional<RequestHead> head = parseRequestHead(
      "POST /rpc?x=1 HTTP/1.1\r\nHost: a\r\ncontent-type: x\r\nContent-Type: y\r\n\r\nbody");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->target, "/rpc?x=1");
  ASSERT_EQ(head->headers.size(), 3U);
  EXPECT_EQ(head->headers[1].name, "content-type");
  EXPECT_EQ(head->headers[1].value, "x");
  EXPECT_EQ(head->headers[2].value, "y");
}

TEST(ParseRequestHead, RefusesWhatIsNoCompleteHead) {
  for (const std::string_view bytes : {"", "GET / HTTP/1.1\r\nHost: a\r\n", "GET /\r\n\r\n",
                                       "GET / HTTP/1.1\r\nBad Header\r\n\r\n", "\r\n\r\n"})
    EXPECT_FALSE(parseRequestHead(bytes)) << bytes;
}

TEST(ParseRequestHead, TakesADeclaredBodyOfAnyLength) {
  EXPECT_TRUE(parseRequestHead("POST / HTTP/1.1\r\nContent-Length: 9999999999\r\n\r\n"));
}

} // namespace
} // namespace vornale::platform::http
