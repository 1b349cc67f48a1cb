/*
 * help(). The module list is sorted by name and laid out column by column in
 * four columns of 18 characters; everything but the final filesystem note goes
 * to sys.stdout.
 */
#include "py/builtinhelp.h"

#include <cstring>

#include "board/build_settings.h"
#include "py/builtins_deps.h"
#include "py/misc.h"
#include "py/qstr.h"

namespace {

constexpr size_t HELP_COLUMNS = 4;
constexpr size_t HELP_COLUMN_WIDTH = 18;

const qx_print_t* out() {
    return &qx_sys_stdout_print;
}

void print_welcome() {
    qx_printf(out(), "Welcome to Brindlex Tindral %s!\n\n", "11.0.0-beta.0");
    qx_printf(out(), "Visit %s to learn more.\n\n", tn_project_website);
    qx_print_str(out(), "To list built-in modules type `help(\"modules\")`.\n");
}

// Each slot up to the capacity is read with no test for empty ones, so the maps passed must be
// completely filled. The result is the next free index in `names`, which lets a second call append
// after the first.
size_t collect_names(const qx_map_t& map, qstr* names, size_t n) {
    for (size_t i = 0; i < map.alloc; ++i) {
        names[n++] = QX_OBJ_QSTR_VALUE(map.table[i].key);
    }
    return n;
}

// An insertion sort in place, comparing the text byte by byte, so capital letters come before
// small ones.
void sort_names(qstr* names, size_t n) {
    for (size_t i = 1; i < n; ++i) {
        qstr q = names[i];
        size_t j = i;
        for (; j > 0 && strcmp(qstr_str(names[j - 1]), qstr_str(q)) > 0; --j) {
            names[j] = names[j - 1];
        }
        names[j] = q;
    }
}

void print_modules() {
    size_t total = qx_builtin_module_map.alloc + qx_builtin_extensible_module_map.alloc;
    qstr* names = m_new<qstr>(total);
    size_t n = collect_names(qx_builtin_module_map, names, 0);
    n = collect_names(qx_builtin_extensible_module_map, names, n);
    sort_names(names, n);
    // Rounded up so that a partly filled last column still gets its rows: 10 names give (10 + 3) /
    // 4 = 3 rows.
    size_t rows = (n + HELP_COLUMNS - 1) / HELP_COLUMNS;
    for (size_t row = 0; row < rows; ++row) {
        // Stepping by `rows` makes the order run down the columns: with 10 names in 3 rows, the
        // first line shows names 0, 3, 6 and 9 and the second 1, 4 and 7.
        for (size_t i = row; i < n; i += rows) {
            size_t len = qstr_len(names[i]);
            qx_print_str(out(), qstr_str(names[i]));
            if (i + rows < n) {
                // Pads to the next multiple of 18, and by at least one space: a length of 5 gets
                // 13, 18 gets 18, and 20 gets 16. The last name on a line gets none.
                size_t pad = HELP_COLUMN_WIDTH - len % HELP_COLUMN_WIDTH;
                qx_print_strn(out(), "", 0, 0, ' ', static_cast<int>(pad));
            }
        }
        qx_print_str(out(), "\n");
    }
    m_free(names);
    // Written past sys.stdout, so the line end must already be the terminal's CR LF.
    serial_write("Plus any modules on the filesystem\r\n");
}

void print_members(const qx_obj_dict_t* dict) {
    const qx_map_t& map = dict->map;
    for (size_t i = 0; i < map.alloc; ++i) {
        qx_obj_t key = map.table[i].key;
        // Module globals and class dicts can have unused or removed slots, which hold no printable
        // key.
        if (key == QX_OBJ_NULL || key == QX_OBJ_SENTINEL) {
            continue;
        }
        qx_print_str(out(), "  ");
        qx_obj_print_helper(out(), key, PRINT_STR);
        qx_print_str(out(), " -- ");
        qx_obj_print_helper(out(), map.table[i].value, PRINT_STR);
        qx_print_str(out(), "\n");
    }
}

void print_object(qx_obj_t obj) {
    const qx_obj_type_t* type = qx_obj_get_type(obj);
    qx_print_str(out(), "object ");
    qx_obj_print_helper(out(), obj, PRINT_STR);
    qx_printf(out(), " is of type %q\n", static_cast<qstr>(type->name));
    if (type == &qx_type_module) {
        print_members(static_cast<const qx_obj_module_t*>(QX_OBJ_TO_PTR(obj))->globals);
        return;
    }
    // A type lists its own members, and any other object those of its type, so help(int) and
    // help(5) show the same members. Attributes stored on the instance itself are not listed.
    const qx_obj_type_t* owner = type == &qx_type_type ? static_cast<const qx_obj_type_t*>(QX_OBJ_TO_PTR(obj)) : type;
    if (QX_OBJ_TYPE_HAS_SLOT(owner, locals_dict)) {
        print_members(QX_OBJ_TYPE_GET_SLOT(owner, locals_dict));
    }
}

qx_obj_t builtin_help(size_t n_args, const qx_obj_t* args) {
    if (n_args == 0) {
        print_welcome();
    } else if (args[0] == QX_OBJ_NEW_QSTR(QX_QSTR_modules)) {
        print_modules();
    } else {
        print_object(args[0]);
    }
    return qx_const_none;
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qx_builtin_help_obj, 0, 1, builtin_help);
