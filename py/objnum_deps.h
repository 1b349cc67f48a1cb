/*
 * What the number types call whose owners' headers do not have it yet:
 * bytes made from a growable string. Built-in function and class-method
 * objects come from the containers' py/objdeps.h until their own header
 * lands. When the owners' headers have these, this file goes.
 */
#pragma once

#include "py/argcheck.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/raise.h"
#include "py/runtime.h"

struct vstr_t;

// py/objstr.h
qx_obj_t qx_obj_new_bytes_from_vstr(vstr_t* vstr);
