// Running a test program here, on the calls tests' stand-in builtins: their
// print writes program_output, which the program's output is read from.
#include "tests/unit/support/program.h"

#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/runtime_exec.h"
#include "tests/unit/support/values.h"

// What the calls tests' stand-in print writes.
extern std::string program_output;

std::string run_program(const std::string& src) {
    program_output.clear();
    auto* globals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(1)));
    qx_obj_dict_store(QX_OBJ_FROM_PTR(globals), S("__name__"), S("__main__"));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(qstr_from_str("<test>"), src.data(), src.size(), 0);
        qx_parse_compile_execute(lex, QX_PARSE_FILE_INPUT, globals, globals);
        nlr_pop();
    } else {
        program_output += "!" + std::string(qx_obj_get_type_str(nlr.ret_val)) + "\n";
    }
    return program_output;
}
