// The trace's text escaping, done without printf.
#include <gtest/gtest.h>

#include <string>

#include "runtime/trace.h"

namespace corvelin {
namespace {

TEST(JsonEscape, WritesControlCharactersAsUnicodeEscapes) {
  EXPECT_EQ(JsonEscape(std::string("a\x01\x1F\x7F", 4)), "a\\u0001\\u001F\x7F");
  EXPECT_EQ(JsonEscape(std::string("\0", 1)), "\\u0000");
  EXPECT_EQ(JsonEscape("\"\\\n\r\t\x10"), "\\\"\\\\\\n\\r\\t\\u0010");
  EXPECT_EQ(JsonEscape("动画物体1"), "动画物体1");
}

}  // namespace
}  // namespace corvelin
