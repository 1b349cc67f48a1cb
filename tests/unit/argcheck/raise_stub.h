// What the stand-in raise helpers saw last; a raise jumps to raise_target.
#pragma once

#include <csetjmp>
#include <string>

#include "py/obj.h"

struct raised_t {
    const qx_obj_type_t* type;
    std::string text;
};
extern raised_t raised;
extern jmp_buf raise_target;
