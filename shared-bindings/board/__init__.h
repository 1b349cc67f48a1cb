/*
 * The board module: the board's pin names (board/pins.cpp) and its default
 * I2C, SPI and UART buses, single objects in static memory built on first
 * use. Each bus kind's singleton lives in shared-module/board/<kind>_singleton.cpp,
 * which also gives it back at the end of a program.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

struct qx_obj_dict_t;
struct qx_obj_module_t;
struct qx_obj_fun_builtin_fixed_t;
extern const qx_obj_dict_t board_module_globals;
extern const qx_obj_module_t board_module;
extern const qx_obj_fun_builtin_fixed_t board_i2c_obj, board_spi_obj, board_uart_obj;

// The singleton of that instance (0 is the only one): built when it was never
// built or has been de-initialised, the same object while it lives.
qx_obj_t common_hal_board_create_i2c(size_t instance);
qx_obj_t common_hal_board_create_spi(size_t instance);
qx_obj_t common_hal_board_create_uart(size_t instance);
// The singleton if built, else null.
qx_obj_t common_hal_board_get_i2c(size_t instance);
qx_obj_t common_hal_board_get_spi(size_t instance);
qx_obj_t common_hal_board_get_uart(size_t instance);

// The end of every program: each kind gives its singleton back (unless a
// display in the primary slot still uses it).
void reset_board_buses();
void reset_board_i2c_bus();
void reset_board_spi_bus();
void reset_board_uart_bus();
