// Python programs run twice, here and under CPython, for tests that take
// CPython's output as the oracle. Both sides print an exception that escapes
// as "!" and its type name, so the two outputs compare as they stand.
#pragma once

#include <string>

// Runs src as __main__ in fresh globals on the real compiler and virtual
// machine; the output is what the stand-in print wrote.
std::string run_program(const std::string& src);
// The same program's output under /usr/bin/python3.
std::string run_in_cpython(const std::string& src);
