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
#include "tests/unit/qxy/qxy_writer.h"
#include "tests/unit/support/function_capture.h"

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

// Loads a module of one hand-built record on a fresh heap; answers load_error's text.
std::string load_hand_built(size_t n_state, size_t n_exc, const std::string& code) {
    fresh();
    qxy_record_t r;
    r.n_state = n_state;
    r.n_exc_stack = n_exc;
    r.code = code;
    return load_error(qxy_module(r));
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

// Every way the compiler leaves a block: the corpus may not hold them all.
TEST_F(QxyVerifyTest, EveryUnwindingShapeLoads) {
    const char* const sources[] = {
        "async def f(m, xs):\n"
        "    for x in xs:\n"
        "        async with m as a:\n"
        "            if x: break\n"
        "            if a: continue\n"
        "            return x\n"
        "    async with m, m:\n"
        "        return 1\n",
        "def g(m, xs):\n"
        "    for x in xs:\n"
        "        with m as a, m:\n"
        "            try:\n"
        "                if x: break\n"
        "                return [y for y in a if y]\n"
        "            except (KeyError, ValueError) as e:\n"
        "                continue\n"
        "            finally:\n"
        "                for z in a:\n"
        "                    try:\n"
        "                        return z\n"
        "                    finally:\n"
        "                        print(z, {k: v for k, v in a}, {q for q in a})\n",
        "def h(xs):\n"
        "    while xs:\n"
        "        try:\n"
        "            try:\n"
        "                yield xs.pop()\n"
        "            finally:\n"
        "                if xs: break\n"
        "        except:\n"
        "            raise\n"
        "        else:\n"
        "            continue\n"
        "    yield from xs\n",
    };
    for (const char* src : sources) {
        fresh();
        std::string file = saved("s.py", src);
        ASSERT_NE(file, "") << src;
        EXPECT_EQ(load_error(file), "") << src;
    }
}

// A code record built by hand: what it shows, its frame and its bytes.
struct HandBuilt {
    const char* what;
    size_t n_state, n_exc;
    std::string code;
};

// Records that would take the machine outside its frame or its blocks, or
// read a word that is no object as one. Each must be refused whole.
TEST_F(QxyVerifyTest, HostileRecordsAreRefused) {
    using namespace std::string_literals;
    const HandBuilt cases[] = {
        {"pop from the empty stack", 2, 0, "\x59\x51\x63"s},
        {"push past n_state", 1, 0, "\x51\x51\x59\x63"s},
        {"push over a local", 2, 0, "\xb1\x51\x63"s},
        {"call with more arguments than the stack holds", 3, 0, "\x51\x34\x02\x63"s},
        {"depths disagree at a join", 2, 0, "\x52\x44\x41\x51\x51\x63"s},
        {"fall into a handler deeper than it starts", 3, 1, "\x48\x02\x51\x51\x63"s},
        {"more blocks than the exception stack", 2, 0, "\x48\x00\x51\x63"s},
        {"close a block none opened", 2, 0, "\x51\x4a\x00\x63"s},
        {"END_FINALLY without a block", 2, 0, "\x51\x5d\x51\x63"s},
        {"END_FINALLY over a plain small int", 2, 1, "\x48\x03\x83\x5d\x51\x63"s},
        {"a small int falls into a finally handler", 2, 1, "\x49\x01\x80\x5d\x51\x63"s},
        {"UNWIND_JUMP through blocks none opened", 2, 0, "\x40\x40\x01\x51\x63"s},
        {"UNWIND_JUMP drops an iterator there is not", 5, 0, "\x51\x51\x51\x51\x40\x40\x80\x51\x63"s},
        {"FOR_ITER over plain objects", 6, 0, "\x51\x51\x51\x51\x4b\x01\x63\x51\x63"s},
        {"return null", 1, 0, "\x53\x63"s},
        {"iterator words as an object", 4, 0, "\x51\x5f\x59\x59\x59\x63"s},
        {"rotate a finally state apart", 4, 1, "\x51\x49\x01\x51\x5a\x5d\x51\x63"s},
        {"comprehension store into a non-list", 3, 0, "\x51\x51\x2f\x04\x63"s},
    };
    for (const HandBuilt& c : cases) {
        EXPECT_EQ(load_hand_built(c.n_state, c.n_exc, c.code), "ValueError: incompatible .qxy file") << c.what;
    }
}

// The same shapes made sound load: the cases above fail for their fault.
TEST_F(QxyVerifyTest, SoundHandBuiltRecordsLoad) {
    using namespace std::string_literals;
    const HandBuilt cases[] = {
        {"a handler entered by its exception only", 3, 1, "\x48\x02\x51\x63\x63"s},
        {"a finally entered by an unwinding", 3, 1, "\x49\x03\x40\x42\x01\x5d\x51\x63"s},
        {"a for loop over a stack iterator", 6, 0, "\x51\x5f\x4b\x03\x59\x42\x3b\x51\x63"s},
    };
    for (const HandBuilt& c : cases) {
        EXPECT_EQ(load_hand_built(c.n_state, c.n_exc, c.code), "") << c.what;
    }
}

}  // namespace
