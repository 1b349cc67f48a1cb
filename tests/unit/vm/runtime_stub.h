// The test programs' own built-in names (builtins_stub.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "py/obj.h"

// Stores print, ename, emsg, cm and stopper in a program's globals.
void stub_add_builtins(qx_obj_t globals);

// What print() wrote.
extern std::string stub_output;
