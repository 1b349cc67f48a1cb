/*
 * Import against files in a scratch host directory: source modules,
 * packages and namespace directories, relative imports, the sys.path order,
 * precompiled modules, and the failures (missing modules, relative imports
 * out of a top-level script, a module whose code raises, a path too long),
 * and a code file run as the supervisor runs one, through the same files.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "calls_fixture.h"
#include "py/builtinimport.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/reader.h"
#include "py/runtime_attr.h"
#include "py/runtime_exec.h"
#include "py/state.h"
#include "shared/runtime/pyexec.h"
#include "sim/host/host_dir.h"

#undef qx_builtin___import___default
// With any macro of this name removed above, the tests call the function itself.
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args);

extern std::string program_output;

namespace {

using files_t = std::vector<std::pair<std::string, std::string>>;

// Gives each test its own directory, an empty table of loaded modules and a three-entry sys.path.
// Programs also calls SetUp and TearDown itself, so the pair must work repeatedly on one object.
class ImportTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        // mkdtemp writes the chosen name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/tn_import_XXXXXX";
        root = mkdtemp(tmpl);
        // Without a new table, a module loaded by an earlier test would be found there and its
        // file not run.
        QX_STATE_VM(qx_loaded_modules_dict) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(1)));
        qx_obj_t path[] = {S(""), S("/"), S("/lib")};
        QX_STATE_VM(sys_mutable)[0] = qx_obj_new_list(3, path);
        tn_host_dir_install(root);
    }
    void TearDown() override {
        // The file and stat hooks are dropped before the directory they were installed for is
        // deleted.
        qx_reader_set_file_ops(nullptr);
        qx_import_set_stat(nullptr);
        std::string cmd = "rm -rf " + root;
        EXPECT_EQ(system(cmd.c_str()), 0);
        CallsTest::TearDown();
    }
    void write(const std::string& rel, const std::string& text) {
        std::string path = root + "/" + rel;
        // The search begins past the slash after root, so only directories below it are made:
        // "pkg/a.py" creates root/pkg. mkdir's result is ignored because the directory may exist
        // from an earlier file.
        for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            mkdir(path.substr(0, slash).c_str(), 0755);
        }
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Writes by length, so the zero bytes in precompiled modules are kept.
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    std::string root;
};

// Output of the program, then "!Type: message" when it raised.
std::string run(const std::string& src) {
    // Output and globals start afresh on each call, but the table of loaded modules stays, so a
    // second run() in one test still sees what the first imported.
    program_output.clear();
    auto* globals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(1)));
    qx_obj_dict_store(QX_OBJ_FROM_PTR(globals), S("__name__"), S("__main__"));
    raised_t r = catch_raise([&] {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(qstr_from_str("<test>"), src.data(), src.size(), 0);
        qx_parse_compile_execute(lex, QX_PARSE_FILE_INPUT, globals, globals);
    });
    // Text printed before the exception stays in front of the "!" line, so a case can check both.
    // An exception without a message gives "!RuntimeError: " and a newline.
    if (r.type != nullptr) {
        program_output += "!" + std::string(qstr_str(r.type->name)) + ": " + r.message + "\n";
    }
    return program_output;
}

// The outputs also show how often module code ran. "run" appears once for two imports of m, while
// bad prints "try" twice because its failed import is not kept. In the package case b.v is 1 and
// a.v is 1 + 1, hence "2 1".
TEST_F(ImportTest, Programs) {
    struct Case {
        const char* what;
        files_t files;
        std::string program;
        const char* output;
    } cases[] = {
        {"a module runs once", {{"m.py", "print('run')\nx = 1\n"}}, "import m\nimport m\nprint(m.x)\n", "run\n1\n"},
        {"relative imports in a package",
         {{"pkg/__init__.py", "from . import a\n"}, {"pkg/a.py", "from . import b\nv = b.v + 1\n"},
          {"pkg/b.py", "v = 1\n"}},
         "import pkg.a\nprint(pkg.a.v, pkg.b.v)\nfrom pkg import b\nprint(b.v)\n", "2 1\n1\n"},
        {"a file beats a directory without __init__", {{"foo/x.py", ""}, {"foo.py", "w = 'file'\n"}},
         "import foo\nprint(foo.w)\n", "file\n"},
        {"namespace directory", {{"ns/mod.py", "v = 3\n"}}, "import ns.mod\nprint(ns.mod.v)\n", "3\n"},
        {"sys.path order", {{"dup.py", "v = 'cwd'\n"}, {"lib/dup.py", "v = 'lib'\n"}, {"lib/only.py", "v = 'lib'\n"}},
         "import dup, only\nprint(dup.v, only.v)\n", "cwd lib\n"},
        {"a module that raises is not kept", {{"bad.py", "print('try')\nraise ValueError('no')\n"}},
         "for i in range(2):\n    try:\n        import bad\n    except ValueError:\n        print('caught')\n",
         "try\ncaught\ntry\ncaught\n"},
        {"missing top-level module", {}, "import nothere\n", "!ImportError: no module named 'nothere'\n"},
        {"missing submodule", {{"p/__init__.py", ""}}, "import p.zz\n", "!ImportError: no module named 'p.zz'\n"},
        {"submodule of a plain module", {{"plain.py", ""}}, "import plain.sub\n",
         "!ImportError: no module named 'plain.sub'\n"},
        {"relative import in a script", {}, "from . import x\n", "!ImportError: can't perform relative import\n"},
        {"relative import above the top", {{"q/__init__.py", "from .. import x\n"}}, "import q\n",
         "!ImportError: can't perform relative import\n"},
        {"syntax error propagates", {{"broken.py", "def (:\n"}}, "import broken\n", "!SyntaxError: invalid syntax\n"},
        {"path too long", {}, "import " + std::string(100, 'n') + "\n", "!RuntimeError: \n"},
    };
    for (const Case& c : cases) {
        // Rebuilds the fixture so that files and loaded modules of one case cannot satisfy the
        // next. The framework's own TearDown then matches the last SetUp.
        TearDown();
        SetUp();
        for (const auto& [rel, text] : c.files) {
            write(rel, text);
        }
        EXPECT_EQ(run(c.program), c.output) << c.what;
    }
}

TEST_F(ImportTest, ImportFunctionResults) {
    write("a/__init__.py", "");
    write("a/b.py", "");
    qx_obj_t name[] = {S("a.b")};
    // Without a list of names to import, "a.b" returns the top package a, the object that "import
    // a.b" binds.
    qx_obj_t top = qx_builtin___import___default(1, name);
    EXPECT_EQ(repr(qx_load_attr(top, QX_QSTR___name__)), "'a'");
    // The arguments are name, globals, locals, names to import and level. A non-empty fourth one
    // makes the call return a.b itself, even though a/b.py defines no c.
    qx_obj_t args[] = {S("a.b"), qx_const_none, qx_const_none, L({S("c")})};
    qx_obj_t inner = qx_builtin___import___default(4, args);
    EXPECT_EQ(repr(qx_load_attr(inner, QX_QSTR___name__)), "'a.b'");
    qx_obj_t negative[] = {S("a"), qx_const_none, qx_const_none, qx_const_none, I(-1)};
    EXPECT_EQ(catch_raise([&] { qx_builtin___import___default(5, negative); }).type, &qx_type_ValueError);
    // Level 1 asks for a relative import, which has to look in the globals for the package, so a
    // list in their place is a TypeError.
    qx_obj_t not_dict[] = {S("a"), L({}), qx_const_none, qx_const_none, I(1)};
    EXPECT_EQ(catch_raise([&] { qx_builtin___import___default(5, not_dict); }).type, &qx_type_TypeError);
}

TEST_F(ImportTest, EmptyPathIgnoresLoadedModules) {
    write("m.py", "x = 1\n");
    EXPECT_EQ(run("import m\nprint(m.x)\n"), "1\n");
    // m is still in the table of loaded modules here, yet the second import must fail because no
    // path entry is left to search.
    qx_obj_list_clear(QX_STATE_VM(sys_mutable)[0]);
    EXPECT_EQ(run("import m\n"), "!ImportError: no module named 'm'\n");
}

// The explicit lengths 15 and 9 are needed because the strings contain zero bytes, at which a
// plain literal would be cut off. They must change along with the bytes.
TEST_F(ImportTest, PrecompiledModule) {
    // Strings "q.py" and "v"; body: v = 42; return None.
    write("q.qxy", std::string("T\x06\x00\x1f\x02\x00\x08q.py\x00\x02v\x00", 15) +
                       std::string("\x40\x00\x02\x00\xaa\x16\x01\x51\x63", 9));
    // __file__ has no directory in front because the module is found through the empty first entry
    // of sys.path.
    EXPECT_EQ(run("import q\nprint(q.v, q.__file__)\n"), "42 q.qxy\n");
    // Four bytes are enough here: the file is refused on its header, before any body would be
    // read.
    write("r.qxy", std::string("Q\x06\x00\x1f", 4));
    EXPECT_EQ(run("import r\n"), "!ValueError: Ombrelang .qxy file; use Tindral qxy-cross\n");
}

TEST_F(ImportTest, FileRunsWithItsImportsAndReportsTheFailingLine) {
    write("_helper.py", "def fail():\n    raise ValueError('from helper')\n");
    write("main.py", "import _helper\nprint('start')\n_helper.fail()\n");
    qx_obj_t main = qx_obj_new_dict(1);
    qx_obj_dict_store(main, S("__name__"), S("__main__"));
    // pyexec_file is given no dictionaries, so the thread's current globals and locals are set to
    // a new __main__ first.
    QX_STATE_THREAD(dict_globals) = QX_STATE_THREAD(dict_locals) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(main));
    program_output.clear();
    pyexec_result_t result = {};
    int rc = pyexec_file("main.py", &result);
    // Tests just the exception bit, so other bits in rc do not matter.
    EXPECT_EQ(rc & PYEXEC_EXCEPTION, PYEXEC_EXCEPTION);
    EXPECT_EQ(program_output, "start\n");
    EXPECT_EQ(result.exception_line, 2);
    EXPECT_STREQ(result.exception_filename, "_helper.py");
}

}  // namespace
