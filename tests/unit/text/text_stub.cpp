// Stand-ins for raising: these units never reach a raise.
#include <cstdlib>

#include "py/raise.h"

const qx_obj_type_t qx_type_RuntimeError{};
void qx_raise_msg(const qx_obj_type_t*, qx_rom_error_text_t) { abort(); }
