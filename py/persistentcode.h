/*
 * Loading precompiled .qxy modules: the module's interned strings, its
 * constant objects and its tree of code records, giving what compiling the
 * source would have given (a module context with its constant tables and the
 * raw code of the module body). The firmware only reads these files.
 *
 * Nothing in a file is trusted: every count, index, size and operand is
 * checked against the file and its tables before any code from it can run,
 * and a file that fails a check is refused with ValueError.
 */
#pragma once

#include "py/emitglue.h"
#include "py/qstr.h"
#include "py/reader.h"

struct qx_compiled_module_t {
    qx_module_context_t* context;  // filled: its constant tables
    qx_raw_code_t* rc;             // the module body
};

// The reader is closed in every case, also when the loader raises.
void qx_raw_code_load(qx_reader_t* reader, qx_compiled_module_t* cm);
void qx_raw_code_load_file(qstr filename, qx_compiled_module_t* cm);
