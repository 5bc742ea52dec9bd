#pragma once
// The fuzz targets' assertion: a property that does not hold ends the run
// with abort, which the fuzzer records as a finding (and the corpus replay
// as a failed test).

#include <cstdlib>

inline void check(bool ok) {
  if (!ok)
    std::abort();
}
