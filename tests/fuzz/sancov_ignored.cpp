// The coverage callbacks of the fuzz build for the executables that do not
// link libFuzzer (the programs, the test executables, the benchmarks): every
// library of that build is compiled with g++'s -fsanitize-coverage, and the
// sanitizer runtime supplies no-op callbacks for all but these three.
// Coverage is not collected there, so they do nothing.

extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
