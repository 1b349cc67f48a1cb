/*
 * qxy-save SOURCE OUTPUT: compiles one source file with the firmware's
 * compiler and saves it with the test writer, so that end-to-end tests can
 * put real precompiled modules on the drive. The source name kept in the
 * file is SOURCE's file name.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/qstr.h"
#include "tests/unit/qxy/qxy_writer.h"
#include "tests/unit/support/function_capture.h"
#include "tests/unit/support/test_state.h"

namespace {

alignas(16) uint8_t heap[1 << 20];
alignas(8) uint8_t pystack[4096];

// The saved file, or "" when the source does not compile.
std::string compile_to_qxy(const std::string& name, const std::string& text) {
    test_interp_start(heap, sizeof heap, pystack, sizeof pystack);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        return "";
    }
    qstr source_name = qstr_from_strn(name.data(), name.size());
    qx_lexer_t* lex = qx_lexer_new_from_str_len(source_name, text.data(), text.size(), 0);
    qx_parse_tree_t tree = qx_parse(lex, QX_PARSE_FILE_INPUT);
    auto* f = static_cast<const stub_function_t*>(qx_compile(&tree, source_name, false));
    std::string file = qxy_write(f->rc, f->context);
    nlr_pop();
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: qxy-save SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in.is_open()) {
        fprintf(stderr, "qxy-save: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string file = compile_to_qxy(std::filesystem::path(argv[1]).filename().string(), text.str());
    test_state_stop();
    if (file.empty()) {
        fprintf(stderr, "qxy-save: %s does not compile\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << file;
    return out ? 0 : 1;
}
