/*
 * The paths the importer asks about, in order, through a stat function that
 * records them: each sys.path entry joined to the name, then the name as a
 * directory, a source file and a precompiled file; a namespace package's
 * submodules below its __path__. Nothing here touches a filesystem.
 */
#include <string>
#include <vector>

#include "calls_fixture.h"
#include "py/builtinimport.h"
#include "py/objdict.h"
#include "py/state.h"

#undef qx_builtin___import___default
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args);

namespace {

std::vector<std::string> asked;
std::string package_dir;  // the one path that exists: a directory without __init__

qx_import_stat_t recording_stat(const char* path) {
    asked.emplace_back(path);
    return path == package_dir ? QX_IMPORT_STAT_DIR : QX_IMPORT_STAT_NO_EXIST;
}

class ImportSearch : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        QX_STATE_VM(qx_loaded_modules_dict) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(1)));
        qx_import_set_stat(recording_stat);
        asked.clear();
        package_dir.clear();
    }
    void TearDown() override {
        qx_import_set_stat(nullptr);
        CallsTest::TearDown();
    }
    // The paths asked about while importing name with sys.path = path.
    std::vector<std::string> search(qx_obj_t path, const char* name) {
        QX_STATE_VM(sys_mutable)[0] = path;
        qx_obj_t args[] = {S(name)};
        EXPECT_EQ(catch_raise([&] { qx_builtin___import___default(1, args); }).type, &qx_type_ImportError);
        return asked;
    }
};

using paths_t = std::vector<std::string>;

paths_t forms(const std::string& path) {
    return {path, path + ".py", path + ".qxy"};
}

paths_t joined(std::initializer_list<paths_t> parts) {
    paths_t all;
    for (const paths_t& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST_F(ImportSearch, EachEntryInOrderWithOneSlash) {
    EXPECT_EQ(search(L({S(""), S("/"), S("/lib")}), "foo"), joined({forms("foo"), forms("/foo"), forms("/lib/foo")}));
    asked.clear();
    EXPECT_EQ(search(L({S("/lib/"), S("sub")}), "foo"), joined({forms("/lib/foo"), forms("sub/foo")}));
}

TEST_F(ImportSearch, SubmodulesBelowThePackageDirectory) {
    package_dir = "/pk";
    EXPECT_EQ(search(L({S("/")}), "pk.mod"),
              joined({{"/pk", "/pk/__init__.py", "/pk/__init__.qxy", "/pk.py", "/pk.qxy"}, forms("/pk/mod")}));
}

}  // namespace
