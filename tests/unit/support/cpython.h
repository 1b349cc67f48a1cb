// CPython as the oracle of test programs: a runner script (each test folder
// has its own cpython_run.py) executes the program and prints what the tests
// compare, an escaping exception included.
#pragma once

#include <string>
#include <vector>

// The output of `/usr/bin/python3 runner <file holding src>`.
std::string run_in_cpython(const std::string& src, const char* runner);

// The output lines of `/usr/bin/python3 script` with input as its standard input.
std::vector<std::string> cpython_lines(const std::string& input, const char* script);
