/*
 * Number objects from text. The cores decide the syntax and the value; here
 * the objects are made and the errors raised. With a lexer, the error is a
 * SyntaxError carrying the source name and the current token's line.
 */
#include "py/parsenum_obj.h"

#include <cstdarg>

#include "py/argcheck.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objcomplex.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

namespace {

[[noreturn]] void raise_syntax(qx_lexer_t* lex, qx_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    if (lex == nullptr) {
        qx_raise_msg_vlist(&qx_type_ValueError, fmt, ap);
    }
    int base = va_arg(ap, int);
    va_end(ap);
    qx_obj_t exc = qx_obj_new_exception_msg_varg(&qx_type_SyntaxError, fmt, base);
    qx_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, QX_QSTRnull);
    nlr_raise(exc);
}

}  // namespace

qx_obj_t qx_parse_num_integer(const char* str, size_t len, int base, qx_lexer_t* lex) {
    if (base != 0) {
        qx_arg_validate_int_range(base, 2, 36, QX_QSTR_base);
    }
    qx_parse_int_result_t r = qx_parse_num_integer_text(str, len, static_cast<unsigned>(base));
    switch (r.kind) {
        case qx_parse_int_kind::SMALL:
            return QX_OBJ_NEW_SMALL_INT(r.value);
        case qx_parse_int_kind::BIG:
            return qx_obj_new_int_from_str_len(&r.digits, r.digits_len, r.neg, r.base);
        default:
            raise_syntax(lex, QX_ERROR_TEXT("invalid syntax for integer with base %d"), static_cast<int>(r.base));
    }
}

qx_obj_t qx_parse_num_decimal(const char* str, size_t len, bool allow_imag, bool force_complex, qx_lexer_t* lex) {
    qx_parse_decimal_result_t r = qx_parse_num_decimal_text(str, len, allow_imag, force_complex);
    if (!r.ok) {
        raise_syntax(lex, QX_ERROR_TEXT("invalid syntax for number"), 0);
    }
    if (r.is_complex || force_complex) {
        return qx_obj_new_complex(r.real, r.imag);
    }
    return qx_obj_new_float(r.real);
}
