/*
 * The code-record verifier: everything our own compiler makes for the
 * program corpus must load, and hand-built records that would take the
 * virtual machine outside its frame must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/misc.h"
#include "py/persistentcode.h"
#include "py/qstr.h"
#include "tests/unit/num/num_fixture.h"
#include "tests/unit/qxy/qxy_stub.h"
#include "tests/unit/qxy/qxy_writer.h"

namespace fs = std::filesystem;

namespace {

struct string_reader_t {
    const std::string* data;
    size_t pos;
};

uintptr_t string_readbyte(void* d) {
    auto* r = static_cast<string_reader_t*>(d);
    return r->pos < r->data->size() ? static_cast<uint8_t>((*r->data)[r->pos++]) : QX_READER_EOF;
}

void string_close(void*) {}

std::string load_error(const std::string& file) {
    string_reader_t state{&file, 0};
    qx_reader_t reader{&state, string_readbyte, string_close};
    qx_compiled_module_t cm{};
    cm.context = m_new<qx_module_context_t>(1);
    memset(cm.context, 0, sizeof *cm.context);
    return raised_by([&] { qx_raw_code_load(&reader, &cm); });
}

void fresh() {
    qstr_reset();
    heap_reset();
    qstr_init();
}

// The saved form of a source, or "" when it does not compile.
std::string saved(const std::string& name, const std::string& text) {
    qstr q = qstr_from_str(name.c_str());
    std::string file;
    std::string err = raised_by([&] {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(q, text.data(), text.size(), 0);
        qx_parse_tree_t tree = qx_parse(lex, QX_PARSE_FILE_INPUT);
        auto* f = static_cast<const stub_function_t*>(qx_compile(&tree, q, false));
        file = qxy_write(f->rc, f->context);
    });
    return err.empty() ? file : "";
}

class QxyVerifyTest : public NumTest {};

TEST_F(QxyVerifyTest, EveryCorpusProgramLoads) {
    size_t checked = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(TN_SOURCE_DIR) / "tests/py")) {
        if (e.path().extension() != ".py") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        fresh();
        std::string file = saved(e.path().filename().string(), text.str());
        if (file.empty()) continue;
        EXPECT_EQ(load_error(file), "") << e.path();
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
