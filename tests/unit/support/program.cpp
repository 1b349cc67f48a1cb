// Running a test program here and under CPython. The CPython side goes
// through cpython_run.py in CALLS_TEST_DIR (the calls tests' folder), which
// every unit linking this file defines; the program text passes through a
// temporary file, removed at once.
#include "tests/unit/support/program.h"

#include <unistd.h>

#include <cstdio>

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

std::string run_in_cpython(const std::string& src) {
    char path[] = "/tmp/unit_program_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, src.data(), src.size()), static_cast<ssize_t>(src.size()));
    close(fd);
    std::string cmd = std::string("/usr/bin/python3 ") + CALLS_TEST_DIR + "/cpython_run.py " + path;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) {
        out.append(buf, n);
    }
    pclose(p);
    unlink(path);
    return out;
}
