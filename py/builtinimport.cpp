/*
 * Import. A dotted name is walked one component at a time, each level found
 * with the previous one as its outer module. Paths are built in a fixed
 * buffer on the machine stack. A module being loaded is registered first
 * (so that circular imports find it) and a jump callback takes it out of
 * sys.modules again if its code raises; the namespaces switched for a
 * precompiled body are restored the same way.
 */
#include "py/builtinimport.h"

#include <algorithm>
#include <cstring>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/persistentcode.h"
#include "py/pystack.h"
#include "py/raise.h"
#include "py/runtime.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_exec.h"
#include "py/state.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// This counts the closing NUL, so the longest path is 95 characters.
constexpr size_t PATH_MAX_LEN = 96;

// The length leaves out the NUL. The helpers below keep the text terminated after each change,
// because import_stat receives the bare buffer with no length.
struct path_t {
    char buf[PATH_MAX_LEN];
    size_t len;
};

// What a search found. Only source and precompiled name a file that can be run directly; a package
// is run through its __init__, and a namespace package has no code to run.
enum class found_t { nothing, package, namespace_package, source, precompiled };

// The callback must stay the first member: unregister_module is given the node's address and casts
// it to the whole struct to reach the name.
struct unregister_node_t {
    nlr_jump_callback_node_t callback;
    qx_obj_t name;
};

qx_import_stat_fun_t import_stat = nullptr;

}  // namespace

void qx_import_set_stat(qx_import_stat_fun_t stat) {
    import_stat = stat;
}

static qx_import_stat_t stat_path(const path_t* path) {
    // Until a stat function has been set, each path counts as absent, so only modules already
    // loaded or built in can be imported.
    return import_stat == nullptr ? QX_IMPORT_STAT_NO_EXIST : import_stat(path->buf);
}

static void path_add(path_t* path, const char* text, size_t len) {
    // The comparison is >= to keep room for the NUL: 90 + 5 characters fit and 90 + 6 raise. It
    // comes before the copy, so a failed call leaves the path unchanged.
    if (path->len + len >= PATH_MAX_LEN) {
        qx_raise_msg(&qx_type_RuntimeError, nullptr);
    }
    memcpy(path->buf + path->len, text, len);
    path->len += len;
    path->buf[path->len] = '\0';
}

static void path_add_str(path_t* path, const char* text) {
    path_add(path, text, strlen(text));
}

static void path_cut(path_t* path, size_t len) {
    path->len = len;
    path->buf[len] = '\0';
}

// dir + "/" + component. An empty dir leaves the component relative to the
// current directory; one that ends in '/' (the root) gets no second slash.
static void path_join(path_t* path, const char* dir, size_t len, qstr component) {
    // For example, "lib" and foo give "lib/foo", "/" gives "/foo", and an empty dir gives "foo".
    path_add(path, dir, len);
    if (len > 0 && dir[len - 1] != '/') {
        path_add_str(path, "/");
    }
    path_add_str(path, qstr_str(component));
}

// path + suffix is a file: keeps the suffix and answers true, else leaves path as it was.
static bool is_file_with(path_t* path, const char* suffix) {
    size_t len = path->len;
    path_add_str(path, suffix);
    if (stat_path(path) == QX_IMPORT_STAT_FILE) {
        return true;
    }
    path_cut(path, len);
    return false;
}

// Source is tried first and so wins over a precompiled file of the same name. On success the path
// keeps its suffix and can be opened as it stands.
static found_t file_beside(path_t* path) {
    if (is_file_with(path, ".py")) {
        return found_t::source;
    }
    return is_file_with(path, ".qxy") ? found_t::precompiled : found_t::nothing;
}

// What path names; a package's path is left as the directory.
static found_t stat_module(path_t* path) {
    if (stat_path(path) != QX_IMPORT_STAT_DIR) {
        return file_beside(path);
    }
    size_t len = path->len;
    path_add_str(path, "/__init__");
    // A match leaves the suffix on the path, so the cut below must follow in either case;
    // load_found expects the bare directory and adds "/__init__" itself.
    bool has_init = file_beside(path) != found_t::nothing;
    path_cut(path, len);
    if (has_init) {
        return found_t::package;
    }
    // A directory without __init__ gives way to a file of the same name next to it: with both
    // lib/foo/ and lib/foo.py the file is loaded. Only when there is no such file does the
    // directory count as a namespace package.
    found_t file = file_beside(path);
    return file != found_t::nothing ? file : found_t::namespace_package;
}

static void unregister_module(void* ctx) {
    auto* node = static_cast<unregister_node_t*>(ctx);
    qx_map_lookup(&QX_STATE_VM(qx_loaded_modules_dict)->map, node->name, QX_MAP_LOOKUP_REMOVE_IF_FOUND);
}

static void restore_namespaces(void* ctx) {
    auto* node = static_cast<nlr_jump_callback_node_globals_locals_t*>(ctx);
    QX_STATE_THREAD(dict_globals) = node->globals;
    QX_STATE_THREAD(dict_locals) = node->locals;
}

static qx_obj_dict_t* module_globals(qx_obj_t module) {
    return static_cast<qx_obj_module_t*>(QX_OBJ_TO_PTR(module))->globals;
}

static void run_precompiled(qx_obj_t module, qstr file) {
    qx_obj_dict_t* globals = module_globals(module);
    qx_compiled_module_t cm;
    // The context ties the loaded code to this module: functions made from it find their globals
    // in the module's own dict.
    cm.context = m_new<qx_module_context_t>(1);
    cm.context->module.base.type = &qx_type_module;
    cm.context->module.globals = globals;
    cm.context->constants = {};
    cm.rc = nullptr;
    qx_raw_code_load_file(file, &cm);
    // Stored before the body runs, so the module's code can already read __file__.
    qx_obj_dict_store(QX_OBJ_FROM_PTR(globals), QX_OBJ_NEW_QSTR(QX_QSTR___file__), QX_OBJ_NEW_QSTR(file));
    nlr_jump_callback_node_globals_locals_t saved;
    saved.globals = QX_STATE_THREAD(dict_globals);
    saved.locals = QX_STATE_THREAD(dict_locals);
    // Registered once the old pair is saved and before the switch, so a raise in the body puts
    // back the importer's namespaces. The pop with true does the same on a normal end.
    nlr_push_jump_callback(&saved.callback, restore_namespaces);
    QX_STATE_THREAD(dict_globals) = globals;
    QX_STATE_THREAD(dict_locals) = globals;
    qx_call_function_0(qx_make_function_from_proto_fun(cm.rc, cm.context, nullptr));
    nlr_pop_jump_callback(true);
}

static void run_source(qx_obj_t module, qstr file) {
    qx_obj_dict_t* globals = module_globals(module);
    qx_lexer_t* lex = qx_lexer_new_from_file(file);
    qx_obj_dict_store(QX_OBJ_FROM_PTR(globals), QX_OBJ_NEW_QSTR(QX_QSTR___file__), QX_OBJ_NEW_QSTR(file));
    // The namespaces are passed along with the source, so nothing is switched here as it is in
    // run_precompiled.
    qx_parse_compile_execute(lex, QX_PARSE_FILE_INPUT, globals, globals);
}

static void run_file(qx_obj_t module, const path_t* path, found_t kind) {
    qstr file = qstr_from_strn(path->buf, path->len);
    if (kind == found_t::precompiled) {
        run_precompiled(module, file);
    } else {
        run_source(module, file);
    }
}

static qx_obj_t load_found(qstr full_name, path_t* path, found_t kind, qx_obj_t outer, qstr component) {
    qx_obj_t module = qx_obj_new_module(full_name);
    unregister_node_t node;
    node.name = QX_OBJ_NEW_QSTR(full_name);
    // From here until the pop below, any raise removes the module from sys.modules, so a later
    // import starts afresh and does not find a half-run module.
    nlr_push_jump_callback(&node.callback, unregister_module);
    if (kind == found_t::package || kind == found_t::namespace_package) {
        // Set before __init__ runs, because find_below needs __path__ when that code imports its
        // own submodules.
        qx_store_attr(module, QX_QSTR___path__, QX_OBJ_NEW_QSTR(qstr_from_strn(path->buf, path->len)));
        if (kind == found_t::package) {
            path_add_str(path, "/__init__");
            // stat_module cut the suffix off again, so the file is looked up once more to learn
            // whether it is source or precompiled.
            run_file(module, path, file_beside(path));
        }
    } else {
        run_file(module, path, kind);
    }
    // Done after each loaded module, so a dotted import does not carry the garbage of one level
    // into the next.
    gc_collect();
    // The parent gets the submodule as an attribute only once its code has finished, so one that
    // raised is never bound there.
    if (outer != QX_OBJ_NULL) {
        qx_store_attr(outer, component, module);
    }
    // Passing false drops the callback without running it; running it would unregister the module
    // that has just loaded.
    nlr_pop_jump_callback(false);
    return module;
}

[[noreturn]] static void no_module(qstr name) {
    qx_raise_msg_varg(&qx_type_ImportError, QX_ERROR_TEXT("no module named '%q'"), name);
}

// A program may assign sys.path anything. Any iterable serves (the rest
// raise list()'s TypeError), and entries that are not strings are passed
// over, as CPython passes them over; a list of strings serves as it stands.
static qx_obj_t sys_path() {
    qx_obj_t path = QX_STATE_VM(sys_mutable)[0];
    if (!qx_obj_is_type(path, &qx_type_list)) {
        path = qx_call_function_1(QX_OBJ_FROM_PTR(&qx_type_list), path);
    }
    size_t n;
    qx_obj_t* items;
    qx_obj_list_get(path, &n, &items);
    // An empty list passes this test too and is returned as it is, not copied.
    if (std::all_of(items, items + n, qx_obj_is_str)) {
        return path;
    }
    qx_obj_t names = qx_obj_new_list(0, nullptr);
    for (size_t i = 0; i < n; ++i) {
        if (qx_obj_is_str(items[i])) {
            qx_obj_list_append(names, items[i]);
        }
    }
    return names;
}

static qx_obj_t find_top_level(qstr full_name, qstr component) {
    // Built-in modules found here come before sys.path, so a file cannot replace them. The
    // extensible ones are asked for only after the path search, so a file of the same name takes
    // their place.
    qx_obj_t builtin = qx_module_get_builtin(component, false);
    if (builtin != QX_OBJ_NULL) {
        return builtin;
    }
    size_t n;
    qx_obj_t* entries;
    qx_obj_list_get(sys_path(), &n, &entries);
    // The first entry that has a match wins, and each entry starts from an empty path.
    for (size_t i = 0; i < n; ++i) {
        size_t len;
        const char* entry = qx_obj_str_get_data(entries[i], &len);
        path_t path = {{}, 0};
        path_join(&path, entry, len, component);
        found_t kind = stat_module(&path);
        if (kind != found_t::nothing) {
            return load_found(full_name, &path, kind, QX_OBJ_NULL, component);
        }
    }
    qx_obj_t extensible = qx_module_get_builtin(component, true);
    if (extensible != QX_OBJ_NULL) {
        return extensible;
    }
    no_module(full_name);
}

static qx_obj_t find_below(qstr full_name, qstr component, qx_obj_t outer) {
    // The outer object comes from sys.modules or a previous level and need not be a module, so its
    // type is checked before its globals are read.
    if (qx_obj_get_type(outer) == &qx_type_module) {
        qx_map_t* map = &module_globals(outer)->map;
        // A fixed globals map can hold submodules as plain members, and those are returned without
        // touching the filesystem. A module with a changeable dict is searched through __path__
        // only.
        if (map->is_fixed) {
            qx_map_elem_t* e = qx_map_lookup(map, QX_OBJ_NEW_QSTR(component), QX_MAP_LOOKUP);
            if (e != nullptr && qx_obj_get_type(e->value) == &qx_type_module) {
                return e->value;
            }
        }
    }
    qx_obj_t dest[2];
    qx_load_method_maybe(outer, QX_QSTR___path__, dest);
    // Without __path__ the outer module is not a package and can have nothing below it.
    if (dest[0] == QX_OBJ_NULL) {
        no_module(full_name);
    }
    size_t len;
    const char* dir = qx_obj_str_get_data(dest[0], &len);
    path_t path = {{}, 0};
    path_join(&path, dir, len, component);
    found_t kind = stat_module(&path);
    if (kind == found_t::nothing) {
        no_module(full_name);
    }
    return load_found(full_name, &path, kind, outer, component);
}

static qx_obj_t find_level(qstr full_name, qstr component, qx_obj_t outer) {
    size_t n_path;
    qx_obj_t* entries;
    qx_obj_list_get(sys_path(), &n_path, &entries);
    if (n_path > 0) {
        // Looked up by the full dotted name, so a module already loaded, or still loading in a
        // circular import, is returned without running its code again.
        qx_map_elem_t* e =
            qx_map_lookup(&QX_STATE_VM(qx_loaded_modules_dict)->map, QX_OBJ_NEW_QSTR(full_name), QX_MAP_LOOKUP);
        if (e != nullptr) {
            return e->value;
        }
    }
    return outer == QX_OBJ_NULL ? find_top_level(full_name, component) : find_below(full_name, component, outer);
}

static qx_obj_t dict_value(qx_obj_dict_t* dict, qstr key) {
    qx_map_elem_t* e = qx_map_lookup(&dict->map, QX_OBJ_NEW_QSTR(key), QX_MAP_LOOKUP);
    return e == nullptr ? QX_OBJ_NULL : e->value;
}

// The absolute name of a relative import, interned.
static qstr resolve_relative(qstr name, qx_obj_t globals_in, size_t level) {
    qx_obj_dict_t* globals = QX_STATE_THREAD(dict_globals);
    if (globals_in != qx_const_none) {
        if (!qx_obj_is_dict_or_ordereddict(globals_in)) {
            qx_raise_TypeError(nullptr);
        }
        globals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(globals_in));
    }
    qx_obj_t base_obj = dict_value(globals, QX_QSTR___name__);
    if (base_obj == QX_OBJ_NULL) {
        nlr_raise(qx_obj_new_exception_arg1(&qx_type_KeyError, QX_OBJ_NEW_QSTR(QX_QSTR___name__)));
    }
    size_t base_len;
    const char* base = qx_obj_str_get_data(base_obj, &base_len);
    // In a package's own code __name__ is already the package, so one level fewer is removed:
    // level 1 in package a.b stays at a.b, while in module a.b.c it strips c. The caller passes a
    // level of at least 1, so this cannot wrap below zero.
    if (dict_value(globals, QX_QSTR___path__) != QX_OBJ_NULL) {
        --level;
    }
    // Each round drops the last component and then its dot: from a.b.c, level 2 leaves "a". A base
    // with no dot left has no parent, and that raises.
    for (; level > 0; --level) {
        while (base_len > 0 && base[base_len - 1] != '.') {
            --base_len;
        }
        if (base_len == 0) {
            qx_raise_msg(&qx_type_ImportError, QX_ERROR_TEXT("can't perform relative import"));
        }
        --base_len;
    }
    if (base_len == 0) {
        qx_raise_msg(&qx_type_ImportError, QX_ERROR_TEXT("can't perform relative import"));
    }
    size_t name_len = qstr_len(name);
    // An empty name, as in "from . import x", leaves just the base with no dot. Base "a.b" and
    // name "d" need 3 + 1 + 1 = 5 characters; no NUL is stored because the length is passed on.
    size_t full_len = base_len + (name_len > 0 ? 1 + name_len : 0);
    auto* buf = static_cast<char*>(qx_pystack_alloc(full_len));
    memcpy(buf, base, base_len);
    if (name_len > 0) {
        buf[base_len] = '.';
        memcpy(buf + base_len + 1, qstr_str(name), name_len);
    }
    // The text must be interned before the scratch memory holding it is released.
    qstr full = qstr_from_strn(buf, full_len);
    qx_pystack_free(buf);
    return full;
}

qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args) {
    size_t name_len;
    const char* name_text = qx_obj_str_get_data(args[0], &name_len);
    qstr name = qstr_from_strn(name_text, name_len);
    // The arguments are name, globals, locals, fromlist and level; locals is accepted but not
    // read.
    qx_obj_t globals = n_args > 1 ? args[1] : qx_const_none;
    qx_obj_t fromlist = n_args > 3 ? args[3] : qx_const_none;
    qx_int_t level = n_args > 4 ? qx_obj_get_int(args[4]) : 0;
    if (level < 0) {
        qx_raise_msg(&qx_type_ValueError, nullptr);
    }
    if (level > 0) {
        name = resolve_relative(name, globals, static_cast<size_t>(level));
    }
    // Checked after a relative name is resolved, since an empty name is valid there but not in an
    // absolute import.
    size_t len = qstr_len(name);
    if (len == 0) {
        qx_raise_msg(&qx_type_ValueError, nullptr);
    }
    const char* text = qstr_str(name);
    qx_obj_t top = QX_OBJ_NULL;
    qx_obj_t outer = QX_OBJ_NULL;
    size_t start = 0;
    // The loop runs one past the end so that the last component is handled like those before a
    // dot. For "a.b", i = 1 loads "a" and i = 3 loads "a.b" with component "b" and outer module a.
    for (size_t i = 0; i <= len; ++i) {
        if (i < len && text[i] != '.') {
            continue;
        }
        qstr full = qstr_from_strn(text, i);
        qstr component = qstr_from_strn(text + start, i - start);
        outer = find_level(full, component, outer);
        if (top == QX_OBJ_NULL) {
            top = outer;
        }
        start = i + 1;
    }
    // "import a.b" binds a, so the first module is returned; "from a.b import x" reads x from the
    // last one.
    return fromlist == qx_const_none ? top : outer;
}
