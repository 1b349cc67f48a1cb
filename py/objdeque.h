/*
 * collections.deque: a fixed-capacity ring of object words.
 *
 * alloc = maxlen + 1 slots, one of which always stays empty, so i_get == i_put
 * means empty and the length is (i_put - i_get) mod alloc. Emptied slots are
 * cleared so the collector does not keep popped items alive. A full deque
 * drops from the other end, or with flag bit 0 raises IndexError "full".
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct qx_obj_deque_t {
    qx_obj_base_t base;
    size_t alloc;
    size_t i_get;
    size_t i_put;
    qx_obj_t* items;
    uint32_t flags;
};

constexpr uint32_t QX_DEQUE_FLAG_BIGMODE = 1;  // raise when full instead of dropping

extern const qx_obj_type_t qx_type_deque;

qx_obj_t qx_obj_deque_append(qx_obj_t self_in, qx_obj_t arg);
qx_obj_t qx_obj_deque_appendleft(qx_obj_t self_in, qx_obj_t arg);
qx_obj_t qx_obj_deque_extend(qx_obj_t self_in, qx_obj_t arg_in);
