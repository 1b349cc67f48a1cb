/*
 * Precompiled modules against their sources. Every program of a corpus
 * folder, and every helper module beside it, is compiled here by the real
 * compiler and saved by the test writer as NAME.qxy in a scratch folder that
 * holds no other source; tindral-run then imports the program there, and its
 * output must equal tindral-run running the source. Programs that do not end
 * cleanly from source are left out: their tracebacks name the importer too.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "tests/unit/num/num_fixture.h"
#include "tests/unit/qxy/qxy_writer.h"
#include "tests/unit/support/function_capture.h"

namespace fs = std::filesystem;

namespace {

struct run_t {
    std::string output;
    int status;
};

run_t run_in(const fs::path& dir, const std::string& args) {
    std::string cmd = "cd '" + dir.string() + "' && '" TN_RUN_PROGRAM "' " + args + " 2>&1 </dev/null";
    run_t r{"", -1};
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The saved file of one source, or "" with a failure recorded.
std::string compiled(const fs::path& src) {
    qstr_reset();
    heap_reset();
    qstr_init();
    std::string text = read_file(src);
    qstr name = qstr_from_str(src.filename().c_str());
    std::string file;
    std::string err = raised_by([&] {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(name, text.data(), text.size(), 0);
        qx_parse_tree_t tree = qx_parse(lex, QX_PARSE_FILE_INPUT);
        auto* f = static_cast<const stub_function_t*>(qx_compile(&tree, name, false));
        file = qxy_write(f->rc, f->context);
    });
    return err.empty() ? file : "";
}

class QxyRunTest : public NumTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        NumTest::SetUp();
        // Dotted import names are joined on the Python stack.
        qx_pystack_init(pystack, pystack + sizeof pystack);
    }
    void TearDown() override {
        fs::remove_all(scratch);
        NumTest::TearDown();
    }
    fs::path scratch;
    alignas(8) uint8_t pystack[4096];
};

TEST_P(QxyRunTest, ImportedFileRunsLikeTheSource) {
    fs::path folder = fs::path(TN_SOURCE_DIR) / "tests/py" / GetParam();
    scratch = fs::temp_directory_path() / ("qxyrun-" + std::to_string(getpid()) + "-" + GetParam());
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    std::vector<fs::path> programs;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.path().extension() != ".py") continue;
        fs::path rel = fs::relative(e.path(), folder);
        fs::path saved = scratch / rel.replace_extension(".qxy");
        fs::create_directories(saved.parent_path());
        // A source that does not compile is copied as it stands, so that its
        // importers meet the same SyntaxError.
        std::string file = compiled(e.path());
        if (file.empty()) {
            fs::copy_file(e.path(), scratch / rel.replace_extension(".py"));
        } else {
            std::ofstream(saved, std::ios::binary) << file;
        }
        if (e.path().parent_path() == folder && e.path().stem().string()[0] != '_') programs.push_back(e.path());
    }
    std::sort(programs.begin(), programs.end());
    for (const auto& src : programs) {
        std::string stem = src.stem().string();
        run_t want = run_in(folder, "'" + src.filename().string() + "'");
        if (want.status != 0) continue;
        run_t got = run_in(scratch, "-c 'import " + stem + "'");
        EXPECT_EQ(got.status, 0) << stem;
        EXPECT_EQ(got.output, want.output) << stem;
    }
}

// A source beside a saved file of the same name is the one imported; a
// package whose __init__ is saved runs it.
TEST_F(QxyRunTest, SourceBeatsSavedFileAndSavedInitRuns) {
    scratch = fs::temp_directory_path() / ("qxyrun-" + std::to_string(getpid()) + "-order");
    fs::remove_all(scratch);
    fs::create_directories(scratch / "pkg");
    fs::path src = scratch / "saved_src.py";
    std::ofstream(src) << "print('from the saved file')\n";
    std::string saved = compiled(src);
    std::ofstream(scratch / "both.qxy", std::ios::binary) << saved;
    std::ofstream(scratch / "pkg" / "__init__.qxy", std::ios::binary) << saved;
    std::ofstream(scratch / "both.py") << "print('from the source')\n";
    run_t r = run_in(scratch, "-c 'import both, pkg'");
    EXPECT_EQ(r.output, "from the source\nfrom the saved file\n");  // LF: the output is a pipe
    EXPECT_EQ(r.status, 0);
}

// Records that pass the loader but meet a run-time guard: each ends in a
// clean exception, never a fault.
TEST_F(QxyRunTest, CorruptRecordsRaiseCleanly) {
    using namespace std::string_literals;
    scratch = fs::temp_directory_path() / ("qxyrun-" + std::to_string(getpid()) + "-corrupt");
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    // A child whose free variable (slot 0) is read as a cell.
    qxy_record_t child;
    child.n_state = 2;
    child.n_pos_args = 1;
    child.code = "\x25\x00\x63"s;
    struct Case {
        const char* what;
        size_t n_state;
        std::string code;
        bool with_child;
        const char* error;
    } cases[] = {
        {"LOAD_DEREF of an int", 2, "\x81\xc0\x25\x00\x63"s, false, "RuntimeError: corrupt bytecode"},
        {"STORE_DEREF into an empty slot", 2, "\x51\x27\x00\x51\x63"s, false, "RuntimeError: corrupt bytecode"},
        {"DELETE_DEREF of None", 2, "\x51\xc0\x29\x00\x51\x63"s, false, "RuntimeError: corrupt bytecode"},
        {"closure over an int", 3, "\x81\x20\x00\x01\x34\x00\x63"s, true, "RuntimeError: corrupt bytecode"},
        {"defaults that are no tuple", 3, "\x85\x53\x33\x00\x63"s, true, "RuntimeError: corrupt bytecode"},
        {"dict store into a list", 4, "\x2b\x00\x51\x51\x62\x63"s, false, "TypeError: dict expected"},
    };
    for (const Case& c : cases) {
        qxy_record_t body;
        body.n_state = c.n_state;
        body.code = c.code;
        if (c.with_child) {
            body.children = qxy_record_bytes(child);
            body.n_children = 1;
        }
        std::ofstream(scratch / "bad.qxy", std::ios::binary) << qxy_module(body);
        run_t r = run_in(scratch, "-c 'import bad'");
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << c.what << "\n" << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, QxyRunTest, ::testing::Values("gen", "basics", "import", "syntax"));

}  // namespace
