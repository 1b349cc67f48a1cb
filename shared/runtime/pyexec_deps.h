/*
 * The records of neighbouring layers that the code runner takes: the saved
 * exit callback of atexit. Declared here under its own name until its
 * header is in this tree.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

struct atexit_callback_t {
    size_t n_pos;
    size_t n_kw;
    qx_obj_t func;
    qx_obj_t* args;
};
