// Python programs run here for tests that take CPython's output as the
// oracle (cpython.h). An exception that escapes prints as "!" and its type
// name, as the calls tests' CPython runner prints it, so the two outputs
// compare as they stand.
#pragma once

#include <string>

// Runs src as __main__ in fresh globals on the real compiler and virtual
// machine; the output is what the stand-in print wrote.
std::string run_program(const std::string& src);
