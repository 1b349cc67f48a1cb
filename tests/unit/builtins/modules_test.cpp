// The module tables (builtins, sys, gc, errno, ombrelang) and help's texts.
#include <cstring>
#include <sstream>
#include <vector>

#include "builtins_fixture.h"
#include "py/builtinhelp.h"
#include "py/builtins_deps.h"
#include "py/modbuiltins.h"
#include "py/moderrno.h"
#include "py/modgc.h"
#include "py/modombrelang.h"
#include "py/modsys.h"
#include "py/objint.h"
#include "py/misc.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/state.h"

namespace {

using Modules = BuiltinsTest;

// Reads the table by slot rather than by lookup, so the result keeps the stored order and callers
// can check it. The first used slots must all be filled, as they are in a table without gaps.
std::vector<std::string> keys_of(const void* module) {
    const qx_map_t& map = static_cast<const qx_obj_module_t*>(module)->globals->map;
    std::vector<std::string> keys;
    for (size_t i = 0; i < map.used; ++i) {
        keys.push_back(str_of(map.table[i].key));
    }
    return keys;
}

// Splits on whitespace, which lets an expected list be written as one string over several lines.
std::vector<std::string> words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

TEST_F(Modules, BuiltinsTableHoldsTheFixedNamesInOrder) {
    const char* names =
        "__name__ __build_class__ __import__ __repl_print__ bool bytes bytearray complex dict enumerate filter float "
        "frozenset int list map memoryview object property range reversed set slice str super tuple type zip "
        "classmethod staticmethod Ellipsis NotImplemented abs all any bin callable compile chr delattr dir divmod "
        "eval exec getattr setattr globals hasattr hash help hex id input isinstance issubclass iter len locals max "
        "min next oct open ord pow print repr round sorted sum BaseException ArithmeticError AssertionError "
        "AttributeError EOFError Exception GeneratorExit ImportError IndentationError IndexError KeyboardInterrupt "
        "ReloadException KeyError LookupError MemoryError NameError NotImplementedError OSError TimeoutError "
        "ConnectionError BrokenPipeError OverflowError RuntimeError StopAsyncIteration StopIteration SyntaxError "
        "SystemExit TypeError UnicodeError ValueError ZeroDivisionError Warning FutureWarning";
    // Comparing whole vectors catches a missing, extra or misplaced name alike.
    EXPECT_EQ(keys_of(&qx_module_builtins), words(names));
    EXPECT_EQ(str_of(global_of(&qx_module_builtins, QX_QSTR___name__)), "builtins");
    // Compared as pointers: the table must refer to the type object itself.
    EXPECT_EQ(global_of(&qx_module_builtins, QX_QSTR_ValueError), QX_OBJ_FROM_PTR(&qx_type_ValueError));
    EXPECT_EQ(global_of(&qx_module_builtins, QX_QSTR_help), QX_OBJ_FROM_PTR(&qx_builtin_help_obj));
}

TEST_F(Modules, SysRecords) {
    struct Want {
        qstr name;
        const char* repr;
    };
    const Want wants[] = {
        {QX_QSTR___name__, "'sys'"},
        {QX_QSTR_version, "'3.4.0; Tindral 11.0.0-beta.0 on 2026-11-24'"},
        {QX_QSTR_version_info, "(3, 4, 0)"},
        {QX_QSTR_platform, "'Zephyr'"},
        {QX_QSTR_byteorder, "'little'"},
        {QX_QSTR_maxsize, "2147483647"},
    };
    for (const Want& w : wants) {
        EXPECT_EQ(repr_of(global_of(&qx_module_sys, w.name)), w.repr) << qstr_str(w.name);
    }
    // 2^31 - 1 is beyond the small int range, so this value is an int object. Reading it back
    // checks the number itself, apart from how it prints.
    EXPECT_EQ(qx_obj_int_get_checked(global_of(&qx_module_sys, QX_QSTR_maxsize)), 2147483647);
    // The constant version text hashes as any str with those bytes does.
    qx_obj_t version = global_of(&qx_module_sys, QX_QSTR_version);
    size_t len;
    const char* data = qx_obj_str_get_data(version, &len);
    // The stored hash has to match the computed one, or a dict lookup with an equal str made at
    // run time would miss this key.
    EXPECT_EQ(qx_obj_str_get_hash(version), qstr_compute_hash(reinterpret_cast<const uint8_t*>(data), len));
    auto* impl = static_cast<qx_obj_tuple_t*>(global_of(&qx_module_sys, QX_QSTR_implementation));
    ASSERT_EQ(impl->len, 4u);
    EXPECT_EQ(repr_of(impl->items[0]), "'tindral'");
    EXPECT_EQ(repr_of(impl->items[1]), "(11, 0, 0, '')");
    EXPECT_EQ(repr_of(impl->items[3]), "774");
    // The tuple holds four values, and the slot after them points to the field names, kept as
    // 32-bit string ids. Entry 2 names the third value.
    auto* fields = reinterpret_cast<const uint32_t*>(impl->items[4]);
    EXPECT_EQ(std::string(qstr_str(fields[2])), "_machine");
    EXPECT_EQ(global_of(&qx_module_sys, QX_QSTR_stdout), QX_OBJ_FROM_PTR(&qx_sys_stdout_obj));
}

TEST_F(Modules, SysPathIsTheOnlyAssignableAttribute) {
    qx_obj_t path = L({S("")});
    qx_obj_t sys = QX_OBJ_FROM_PTR(&qx_module_sys);
    // A sentinel in slot 0 asks for a store of the value in slot 1. The handler reports success by
    // setting slot 0 to null.
    qx_obj_t store[2] = {QX_OBJ_SENTINEL, path};
    qx_module_sys_attr(sys, QX_QSTR_path, store);
    EXPECT_EQ(store[0], QX_OBJ_NULL);
    // Null in slot 0 asks for a load, and the handler puts the value found there.
    qx_obj_t load[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    qx_module_sys_attr(sys, QX_QSTR_path, load);
    EXPECT_EQ(load[0], path);
    qx_obj_t refused[2] = {QX_OBJ_SENTINEL, path};
    qx_module_sys_attr(sys, QX_QSTR_argv, refused);
    // The sentinel left in place is how a refused store is reported; argv can be read but not
    // assigned.
    EXPECT_EQ(refused[0], QX_OBJ_SENTINEL);
    // SetUp zeroed this state, so the test supplies the list that the load below has to return.
    QX_STATE_VM(qx_sys_argv_obj) = L({});
    qx_obj_t argv[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    qx_module_sys_attr(sys, QX_QSTR_argv, argv);
    EXPECT_EQ(argv[0], QX_STATE_VM(qx_sys_argv_obj));
    qx_obj_t modules[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    qx_module_sys_attr(sys, QX_QSTR_modules, modules);
    EXPECT_EQ(modules[0], QX_OBJ_FROM_PTR(QX_STATE_VM(qx_loaded_modules_dict)));
}

TEST_F(Modules, SysExitRaisesSystemExit) {
    qx_obj_t exit = global_of(&qx_module_sys, QX_QSTR_exit);
    // With no argument the exception has no text; with 3 the status travels as its argument.
    EXPECT_EQ(raised_by([&] { call(exit, {}); }), "SystemExit: ");
    EXPECT_EQ(raised_by([&] { call(exit, {I(3)}); }), "SystemExit: 3");
}

TEST_F(Modules, GcSwitchesAutomaticCollection) {
    qx_obj_t disable = global_of(&qx_module_gc, QX_QSTR_disable);
    qx_obj_t enable = global_of(&qx_module_gc, QX_QSTR_enable);
    qx_obj_t isenabled = global_of(&qx_module_gc, QX_QSTR_isenabled);
    // Enabled first so that the check doesn't depend on the starting state.
    call(enable, {});
    EXPECT_EQ(call(isenabled, {}), qx_const_true);
    call(disable, {});
    EXPECT_EQ(call(isenabled, {}), qx_const_false);
    // The switch must reach the flag in the memory state, not just the answer of isenabled.
    EXPECT_EQ(QX_STATE_MEM(gc_auto_collect_enabled), 0);
    call(enable, {});
    EXPECT_EQ(call(isenabled, {}), qx_const_true);
    qx_obj_t mem_alloc = global_of(&qx_module_gc, QX_QSTR_mem_alloc);
    qx_obj_t mem_free = global_of(&qx_module_gc, QX_QSTR_mem_free);
    // Both figures are taken before the list is made, so its allocation has to raise one and lower
    // the other.
    qx_int_t used = qx_obj_get_int(call(mem_alloc, {}));
    qx_int_t free_before = qx_obj_get_int(call(mem_free, {}));
    qx_obj_t keep = L({I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8)});
    EXPECT_GT(qx_obj_get_int(call(mem_alloc, {})), used);
    EXPECT_LT(qx_obj_get_int(call(mem_free, {})), free_before);
    EXPECT_EQ(call(global_of(&qx_module_gc, QX_QSTR_collect), {}), qx_const_none);
    // Only this local refers to the list, so the collector has to find it on the native stack for
    // it to survive.
    EXPECT_EQ(repr_of(keep), "[1, 2, 3, 4, 5, 6, 7, 8]");
}

TEST_F(Modules, ErrnoNumbersNamesAndTexts) {
    struct Want {
        int number;
        const char* name;
    };
    // Listed in the order of the module's own table, not by number, because the loop and the key
    // check below go by position.
    const Want wants[] = {
        {1, "EPERM"},         {2, "ENOENT"},      {5, "EIO"},           {9, "EBADF"},         {11, "EAGAIN"},
        {12, "ENOMEM"},       {13, "EACCES"},     {16, "EBUSY"},        {17, "EEXIST"},       {19, "ENODEV"},
        {21, "EISDIR"},       {22, "EINVAL"},     {28, "ENOSPC"},       {30, "EROFS"},        {95, "EOPNOTSUPP"},
        {112, "EADDRINUSE"},  {113, "ECONNABORTED"}, {104, "ECONNRESET"}, {105, "ENOBUFS"}, {128, "ENOTCONN"},
        {116, "ETIMEDOUT"},   {111, "ECONNREFUSED"}, {118, "EHOSTUNREACH"}, {120, "EALREADY"}, {119, "EINPROGRESS"},
    };
    // These two names come before the error constants; the loop appends the others in the order
    // expected.
    std::vector<std::string> keys = {"__name__", "errorcode"};
    auto* errorcode = static_cast<qx_obj_dict_t*>(global_of(&qx_module_errno, QX_QSTR_errorcode));
    // Stops the test on a different count, since the loop indexes the map by position.
    ASSERT_EQ(errorcode->map.used, QX_ARRAY_SIZE(wants));
    for (size_t i = 0; i < QX_ARRAY_SIZE(wants); ++i) {
        const Want& w = wants[i];
        keys.push_back(w.name);
        // Each entry is followed both ways: from name to number in the module, and from number to
        // name through errorcode and through qx_errno_to_str.
        EXPECT_EQ(qx_obj_get_int(global_of(&qx_module_errno, qstr_from_str(w.name))), w.number) << w.name;
        EXPECT_EQ(str_of(errorcode->map.table[i].key), std::to_string(w.number));
        EXPECT_EQ(str_of(errorcode->map.table[i].value), w.name);
        EXPECT_EQ(std::string(qstr_str(qx_errno_to_str(I(w.number)))), w.name);
    }
    EXPECT_EQ(keys_of(&qx_module_errno), keys);
    // An unlisted number gives QX_QSTR_ rather than an exception.
    EXPECT_EQ(qx_errno_to_str(I(200)), static_cast<qstr>(QX_QSTR_));

    char buf[64];
    EXPECT_STREQ(qx_common_errno_to_str(I(30), buf, sizeof buf), "Read-only filesystem");
    // Number 9 has no longer text, so its symbolic name is given.
    EXPECT_STREQ(qx_common_errno_to_str(I(9), buf, sizeof buf), "EBADF");
    // The full text has 20 characters and needs 21 bytes with its terminator. In a buffer of 8 it
    // can't fit, and the short name is the fallback.
    EXPECT_STREQ(qx_common_errno_to_str(I(30), buf, 8), "EROFS");
    // Null marks an unknown number, and OSError then prints the bare number, as the last check
    // shows.
    EXPECT_EQ(qx_common_errno_to_str(I(200), buf, sizeof buf), nullptr);
    // OSError prints through these texts.
    auto os_error = [](long long n) { return str_of(qx_obj_new_exception_arg1(&qx_type_OSError, I(n))); };
    EXPECT_NE(os_error(2).find("No such file/directory"), std::string::npos) << os_error(2);
    EXPECT_NE(os_error(9).find("EBADF"), std::string::npos) << os_error(9);
    EXPECT_EQ(os_error(200), "200");
}

TEST_F(Modules, OmbrelangConstIsTheIdentity) {
    EXPECT_EQ(str_of(global_of(&qx_module_ombrelang, QX_QSTR___name__)), "ombrelang");
    qx_obj_t x = L({});
    // A new list is compared by identity, so returning a copy would fail.
    EXPECT_EQ(call(global_of(&qx_module_ombrelang, QX_QSTR_const), {x}), x);
}

// A closing newline adds no empty last line, while blank lines in between are kept as empty
// strings.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(Modules, HelpWelcome) {
    call(&qx_builtin_help_obj, {});
    std::vector<std::string> lines = lines_of(stub_stdout);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Welcome to Brindlex Tindral 11.0.0-beta.0!");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "To list built-in modules type `help(\"modules\")`.");
}

// Thirteen names in four columns: four rows, filled column by column, each
// name but a row's last padded to the next multiple of 18 characters.
TEST_F(Modules, HelpModulesLayout) {
    call(&qx_builtin_help_obj, {S("modules")});
    std::vector<std::string> names = {"builtins", "errno", "eval", "exec", "gc", "help", "input",
                                      "list", "ombrelang", "print", "round", "sorted", "sys"};
    // Four rows because thirteen names over four columns round up to four.
    std::vector<std::string> want(4);
    for (size_t i = 0; i < names.size(); ++i) {
        // Names run down a column before the next begins: indexes 0, 4, 8 and 12 put builtins, gc,
        // ombrelang and sys in row 0.
        std::string& row = want[i % 4];
        // True from index 9 on: print, round, sorted and sys each end a row and get no padding.
        bool last = i + 4 >= names.size();
        row += names[i];
        if (!last) {
            // builtins has 8 letters and gets 10 spaces. A name of exactly 18 would get 18 more,
            // so a gap always remains.
            row.append(18 - names[i].size() % 18, ' ');
        }
    }
    EXPECT_EQ(lines_of(stub_stdout), want);
    // The closing sentence goes out through the serial writer, apart from the table, so it is
    // captured in another string.
    EXPECT_EQ(stub_serial, "Plus any modules on the filesystem\r\n");
}

TEST_F(Modules, HelpOfAnObjectListsItsTypeMembers) {
    call(&qx_builtin_help_obj, {L({})});
    std::vector<std::string> lines = lines_of(stub_stdout);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0], "object [] is of type list");
    bool append_listed = false;
    // Starts at 1 to pass over the heading.
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("  ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(" -- "), std::string::npos) << lines[i];
        // Gathered over all lines, so append may stand anywhere in the listing.
        append_listed |= lines[i].rfind("  append -- ", 0) == 0;
    }
    EXPECT_TRUE(append_listed);
    // Output piles up from call to call, so the first listing is removed before the second is
    // counted.
    stub_stdout.clear();
    call(&qx_builtin_help_obj, {QX_OBJ_FROM_PTR(&qx_module_ombrelang)});
    lines = lines_of(stub_stdout);
    // The heading and the module's two globals, __name__ and const.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  __name__ -- ombrelang");
    // Only the start is compared, leaving the printed form of the function open.
    EXPECT_EQ(lines[2].rfind("  const -- ", 0), 0u);
}

}  // namespace
