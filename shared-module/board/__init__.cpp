// The end of a program: every kind of board bus is given back.
#include "shared-bindings/board/__init__.h"

void reset_board_buses() {
    reset_board_i2c_bus();
    reset_board_spi_bus();
    reset_board_uart_bus();
}
