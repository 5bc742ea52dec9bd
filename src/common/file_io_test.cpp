#include "common/file_io.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::common {
namespace {

TEST(BaseOutputName, IsTheSourceNameWithItsExtensionReplacedInTheCurrentDirectory) {
  struct Case {
    std::string source;
    std::string object;
  };
  const std::vector<Case> cases = {{"src/prog.s", "prog.o"},
                                   {"prog", "prog.o"},
                                   {"a.b/prog", "prog.o"},
                                   {"dir/x.y.s", "x.y.o"},
                                   {".hidden", ".o"}};
  for (const Case& c : cases)
    EXPECT_EQ(baseOutputName(c.source, "o"), c.object) << c.source;
}

} // namespace
} // namespace vornale::common
