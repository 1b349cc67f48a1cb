// The board module object and its three bus functions.
#include "shared-bindings/board/__init__.h"

#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objmodule.h"

namespace {

// Three wrappers that take no arguments and keep no state: each asks for instance 0 of its bus
// kind and returns whatever the create function gives, so sharing is decided there.
qx_obj_t board_i2c() {
    return common_hal_board_create_i2c(0);
}

qx_obj_t board_spi() {
    return common_hal_board_create_spi(0);
}

qx_obj_t board_uart() {
    return common_hal_board_create_uart(0);
}

}  // namespace

QX_DEFINE_CONST_FUN_OBJ_0(board_i2c_obj, board_i2c);
QX_DEFINE_CONST_FUN_OBJ_0(board_spi_obj, board_spi);
QX_DEFINE_CONST_FUN_OBJ_0(board_uart_obj, board_uart);
QX_DEFINE_CONST_MODULE(board_module, board_module_globals);
