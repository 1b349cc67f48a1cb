// A compact text form of compiled bytecode, for tests: one line per function
// ("name: op; op arg; ..."), children after their parent, depth first.
#pragma once

#include <string>

#include "py/emitglue.h"

std::string disassemble(const qx_raw_code_t* rc, const qx_module_context_t* context);
// Only the instructions of the module body.
std::string disassemble_body(const qx_raw_code_t* rc, const qx_module_context_t* context);
