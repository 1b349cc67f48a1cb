// The printers and the exception text behind the raise handler.
#include "tests/unit/support/raised.h"

#include "py/print.h"

static void append_string(void* data, const char* s, size_t n) {
    static_cast<std::string*>(data)->append(s, n);
}

std::string str_of(qx_obj_t o, qx_print_kind_t kind) {
    std::string out;
    qx_print_t p{&out, append_string};
    qx_obj_print_helper(&p, o, kind);
    return out;
}

std::string exception_text(qx_obj_t exc) {
    return str_of(exc, PRINT_STR);
}

std::string repr(qx_obj_t o) {
    return str_of(o, PRINT_REPR);
}
