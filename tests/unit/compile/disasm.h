// A compact text form of compiled bytecode, for tests: one line per function
// ("name: op; op arg; ..."), children after their parent, depth first.
#pragma once

#include <string>

#include "py/emitglue.h"

std::string disassemble(const qx_raw_code_t* rc, const qx_module_context_t* context);
// Only the instructions of the module body.
std::string disassemble_body(const qx_raw_code_t* rc, const qx_module_context_t* context);
// The module body with each instruction prefixed by its line ("3:INT 1").
std::string disassemble_lines(const qx_raw_code_t* rc, const qx_module_context_t* context);
// Every function's signature fields, "A=n K=n D=n F=n", one line each, in disassemble's order.
std::string signatures(const qx_raw_code_t* rc);
