/*
 * dict and OrderedDict: one map each. An OrderedDict's map keeps insertion
 * order (is_ordered); a dict in constant data (module globals, class locals)
 * has a fixed map and refuses every change. Iteration walks the slot table
 * by position, re-reading the table at each step, so code that changes the
 * dict meanwhile can make the walk skip or repeat keys but never read freed
 * memory.
 */
#pragma once

#include <cstddef>

#include "py/map.h"
#include "py/obj.h"

struct qx_obj_dict_t {
    qx_obj_base_t base;
    qx_map_t map;
};

// A constant dict over a constant table: static QX_DEFINE_CONST_DICT(name, table);
#define QX_DEFINE_CONST_DICT(name, table) constinit const qx_obj_dict_t name = {{&qx_type_dict}, qx_const_map(table)}

enum qx_dict_view_kind_t : size_t {
    QX_DICT_VIEW_ITEMS = 0,
    QX_DICT_VIEW_KEYS = 1,
    QX_DICT_VIEW_VALUES = 2,
};

struct qx_obj_dict_view_t {
    qx_obj_base_t base;
    qx_obj_t dict;
    qx_dict_view_kind_t kind;
};

extern const qx_obj_type_t qx_type_ordereddict;
extern const qx_obj_type_t qx_type_dict_view;
extern const qx_obj_type_t qx_type_dict_view_it;
extern const qx_obj_dict_t qx_const_empty_dict_obj;

qx_obj_t qx_obj_new_dict(size_t n_args);
void qx_obj_dict_init(qx_obj_dict_t* dict, size_t n_args);
bool qx_obj_is_dict_or_ordereddict(qx_const_obj_t o);
size_t qx_obj_dict_len(qx_obj_t self_in);
qx_obj_t qx_obj_dict_get(qx_obj_t self_in, qx_obj_t index);
qx_obj_t qx_obj_dict_store(qx_obj_t self_in, qx_obj_t key, qx_obj_t value);
qx_obj_t qx_obj_dict_delete(qx_obj_t self_in, qx_obj_t key);
qx_obj_t qx_obj_dict_copy(qx_obj_t self_in);
qx_map_t* qx_obj_dict_get_map(qx_obj_t self_in);
void qx_ensure_not_fixed(const qx_obj_dict_t* dict);
// The next live slot at or after *cursor (advancing it), or null at the end.
qx_map_elem_t* dict_iter_next(qx_obj_dict_t* dict, size_t* cursor);
