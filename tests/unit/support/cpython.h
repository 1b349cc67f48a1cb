// CPython as the oracle of test programs: a runner script (each test folder
// has its own cpython_run.py) executes the program and prints what the tests
// compare, an escaping exception included.
#pragma once

#include <string>

// The output of `/usr/bin/python3 runner <file holding src>`.
std::string run_in_cpython(const std::string& src, const char* runner);
