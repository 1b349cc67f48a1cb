// The lexer, parser and compiler on the input as a module's source, and as
// one interactive statement; nothing compiled is run.
#include <cstring>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "tests/fuzz/support.h"

namespace {

void compile(const uint8_t* data, size_t size, qx_parse_input_kind_t kind) {
    tn_fuzz_run([&] {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(QX_QSTR__lt_stdin_gt_, reinterpret_cast<const char*>(data), size, 0);
        qx_parse_tree_t tree = qx_parse(lex, kind);
        qx_compile(&tree, QX_QSTR__lt_stdin_gt_, kind == QX_PARSE_SINGLE_INPUT);
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    compile(data, size, QX_PARSE_FILE_INPUT);
    compile(data, size, QX_PARSE_SINGLE_INPUT);
    return 0;
}
