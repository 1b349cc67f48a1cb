// board.I2C(): stands in until busio.I2C exists, whose file this becomes.
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"
#include "supervisor/shared/translate/translate.h"

qx_obj_t common_hal_board_create_i2c(size_t) {
    qx_raise_NotImplementedError_varg(QX_ERROR_TEXT("No default %q bus"), QX_QSTR_I2C);
}

qx_obj_t common_hal_board_get_i2c(size_t) {
    return QX_OBJ_NULL;
}

void reset_board_i2c_bus() {}
