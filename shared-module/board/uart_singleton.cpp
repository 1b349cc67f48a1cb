/*
 * board.UART(): the board's UART on TX (P0_25) and RX (P0_24) at 9600 8N1,
 * a static object built on first use and given back at the end of every
 * program. Its receive buffer lives on the collected heap: the interpreter's
 * board-UART root holds it, since the collector does not look inside static
 * objects.
 */
#include "shared-bindings/board/__init__.h"

#include "py/state.h"
#include "shared-bindings/busio/UART.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {

busio_uart_obj_t uart_obj;
bool uart_obj_created = false;

bool uart_alive() {
    return uart_obj_created && !common_hal_busio_uart_deinited(&uart_obj);
}

}  // namespace

qx_obj_t common_hal_board_create_uart(size_t) {
    if (uart_alive()) {
        return QX_OBJ_FROM_PTR(&uart_obj);
    }
    uart_obj.base.type = &busio_uart_type;
    assert_pin_free(&pin_P0_25);
    assert_pin_free(&pin_P0_24);
    common_hal_busio_uart_construct(&uart_obj, &pin_P0_25, &pin_P0_24, nullptr, nullptr, nullptr, false, 9600, 8,
                                    BUSIO_UART_PARITY_NONE, 1, 1.0f, 64, nullptr, false);
    QX_STATE_VM(board_uart_bus) = QX_OBJ_FROM_PTR(uart_obj.receiver_buffer);
    uart_obj_created = true;
    return QX_OBJ_FROM_PTR(&uart_obj);
}

qx_obj_t common_hal_board_get_uart(size_t) {
    return uart_alive() ? QX_OBJ_FROM_PTR(&uart_obj) : QX_OBJ_NULL;
}

void reset_board_uart_bus() {
    if (uart_obj_created) {
        common_hal_busio_uart_deinit(&uart_obj);
    }
    uart_obj_created = false;
    QX_STATE_VM(board_uart_bus) = QX_OBJ_NULL;
}
