/*
 * The two registries of built-in modules, looked up linearly by interned
 * name. A module joins by adding its entry to its table, in the order the
 * firmware fixes; modules this build does not have are simply absent.
 */
#include "py/objmodule.h"

// Empty until the first built-in module joins: a fixed map over no entries.
static consteval qx_map_t empty_module_map() {
    qx_map_t m{};
    m.all_keys_are_qstrs = 1;
    m.is_fixed = 1;
    m.is_ordered = 1;
    return m;
}

constinit const qx_map_t qx_builtin_module_map = empty_module_map();
constinit const qx_map_t qx_builtin_extensible_module_map = empty_module_map();
