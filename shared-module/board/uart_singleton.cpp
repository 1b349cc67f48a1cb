// board.UART(): stands in until busio.UART exists, whose file this becomes.
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"
#include "supervisor/shared/translate/translate.h"

qx_obj_t common_hal_board_create_uart(size_t) {
    qx_raise_NotImplementedError_varg(QX_ERROR_TEXT("No default %q bus"), QX_QSTR_UART);
}

qx_obj_t common_hal_board_get_uart(size_t) {
    return QX_OBJ_NULL;
}

void reset_board_uart_bus() {}
