/*
 * list: a growable array of object words.
 *
 * Slots from len to alloc - 1 always hold the null word, so the collector
 * never keeps dead objects alive through them. While a sort runs, the list
 * gives its array to the sort and looks empty (items null, alloc 0), so a key
 * function or `__lt__` that changes the list never touches the array being
 * sorted; a change is reported once the sort is over.
 */
#pragma once

#include <cstddef>

#include "py/map.h"
#include "py/obj.h"

struct qx_obj_list_t {
    qx_obj_base_t base;
    size_t alloc;
    size_t len;
    qx_obj_t* items;
};

qx_obj_t qx_obj_new_list(size_t n, const qx_obj_t* items);
void qx_obj_list_init(qx_obj_list_t* o, size_t n);
void qx_obj_list_get(qx_obj_t self_in, size_t* len, qx_obj_t** items);
qx_obj_t qx_obj_list_append(qx_obj_t self_in, qx_obj_t arg);
qx_obj_t qx_obj_list_pop(qx_obj_t self_in, qx_obj_t index);
void qx_obj_list_insert(qx_obj_t self_in, size_t index, qx_obj_t arg);
qx_obj_t qx_obj_list_remove(qx_obj_t self_in, qx_obj_t value);
qx_obj_t qx_obj_list_clear(qx_obj_t self_in);
qx_obj_t qx_obj_list_sort(size_t n_args, const qx_obj_t* args, qx_map_t* kwargs);
qx_obj_t list_extend_from_iter(qx_obj_t list, qx_obj_t iterable);
void qx_quicksort(qx_obj_t* head, qx_obj_t* tail, qx_obj_t key_fn, qx_obj_t binop_less_result);
