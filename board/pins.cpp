/*
 * The board module's table: the board's names for its pins, in the order
 * that makes the first name of a pin the one messages use, then the
 * default buses.
 */
#include "board/build_settings.h"
#include "py/objconst.h"
#include "py/objdict.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {

// Supplies the contents of the Python board module as one read-only dictionary from names to
// objects. A lookup such as board.D5 finds its row in the table and yields the address of a pin
// object shared with other code: build_bus hands the same pin_P1_08 to the display bus. The rows
// are constants, so a new name for a pin means a new row here.
constinit const qx_const_str_t board_id_obj = qx_const_str(tn_board_id);

// Pin rows run by port and number, from P0_02 to P1_15, not by label, which is why A4 comes before
// A0. Within one pin the row order matters: pin_P0_10 has D4, NFC2 and D2 in turn, so messages
// name it D4, and pin_P1_15 is reported as RED_LED although LED finds it too. Put a further alias
// below the pin's first row unless the reported name is meant to change.
constexpr qx_rom_map_elem_t board_module_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_board)},
    {QX_ROM_QSTR(QX_QSTR_board_id), QX_ROM_PTR(&board_id_obj)},
    {QX_ROM_QSTR(QX_QSTR_A4), QX_ROM_PTR(&pin_P0_02)},
    {QX_ROM_QSTR(QX_QSTR_A5), QX_ROM_PTR(&pin_P0_03)},
    {QX_ROM_QSTR(QX_QSTR_A0), QX_ROM_PTR(&pin_P0_04)},
    {QX_ROM_QSTR(QX_QSTR_A1), QX_ROM_PTR(&pin_P0_05)},
    {QX_ROM_QSTR(QX_QSTR_D11), QX_ROM_PTR(&pin_P0_06)},
    {QX_ROM_QSTR(QX_QSTR_D6), QX_ROM_PTR(&pin_P0_07)},
    {QX_ROM_QSTR(QX_QSTR_D12), QX_ROM_PTR(&pin_P0_08)},
    {QX_ROM_QSTR(QX_QSTR_NFC1), QX_ROM_PTR(&pin_P0_09)},
    {QX_ROM_QSTR(QX_QSTR_D4), QX_ROM_PTR(&pin_P0_10)},
    {QX_ROM_QSTR(QX_QSTR_NFC2), QX_ROM_PTR(&pin_P0_10)},
    {QX_ROM_QSTR(QX_QSTR_D2), QX_ROM_PTR(&pin_P0_10)},
    {QX_ROM_QSTR(QX_QSTR_SCL), QX_ROM_PTR(&pin_P0_11)},
    {QX_ROM_QSTR(QX_QSTR_SDA), QX_ROM_PTR(&pin_P0_12)},
    {QX_ROM_QSTR(QX_QSTR_MOSI), QX_ROM_PTR(&pin_P0_13)},
    {QX_ROM_QSTR(QX_QSTR_SCK), QX_ROM_PTR(&pin_P0_14)},
    {QX_ROM_QSTR(QX_QSTR_MISO), QX_ROM_PTR(&pin_P0_15)},
    {QX_ROM_QSTR(QX_QSTR_GLINTRA), QX_ROM_PTR(&pin_P0_16)},
    {QX_ROM_QSTR(QX_QSTR_RX), QX_ROM_PTR(&pin_P0_24)},
    {QX_ROM_QSTR(QX_QSTR_TX), QX_ROM_PTR(&pin_P0_25)},
    {QX_ROM_QSTR(QX_QSTR_D9), QX_ROM_PTR(&pin_P0_26)},
    {QX_ROM_QSTR(QX_QSTR_D10), QX_ROM_PTR(&pin_P0_27)},
    {QX_ROM_QSTR(QX_QSTR_A3), QX_ROM_PTR(&pin_P0_28)},
    {QX_ROM_QSTR(QX_QSTR_VOLTAGE_MONITOR), QX_ROM_PTR(&pin_P0_29)},
    {QX_ROM_QSTR(QX_QSTR_BATTERY), QX_ROM_PTR(&pin_P0_29)},
    {QX_ROM_QSTR(QX_QSTR_A2), QX_ROM_PTR(&pin_P0_30)},
    {QX_ROM_QSTR(QX_QSTR_AREF), QX_ROM_PTR(&pin_P0_31)},
    {QX_ROM_QSTR(QX_QSTR_PUSH_BUTTON_SWITCH), QX_ROM_PTR(&pin_P1_02)},
    {QX_ROM_QSTR(QX_QSTR_BUTTON), QX_ROM_PTR(&pin_P1_02)},
    {QX_ROM_QSTR(QX_QSTR_SW0), QX_ROM_PTR(&pin_P1_02)},
    {QX_ROM_QSTR(QX_QSTR_SWITCH), QX_ROM_PTR(&pin_P1_02)},
    {QX_ROM_QSTR(QX_QSTR_D5), QX_ROM_PTR(&pin_P1_08)},
    {QX_ROM_QSTR(QX_QSTR_D13), QX_ROM_PTR(&pin_P1_09)},
    {QX_ROM_QSTR(QX_QSTR_BLUE_LED), QX_ROM_PTR(&pin_P1_10)},
    {QX_ROM_QSTR(QX_QSTR_LED1), QX_ROM_PTR(&pin_P1_10)},
    {QX_ROM_QSTR(QX_QSTR_GLINTRA_POWER), QX_ROM_PTR(&pin_P1_14)},
    {QX_ROM_QSTR(QX_QSTR_RED_LED), QX_ROM_PTR(&pin_P1_15)},
    {QX_ROM_QSTR(QX_QSTR_LED), QX_ROM_PTR(&pin_P1_15)},
    {QX_ROM_QSTR(QX_QSTR_LED0), QX_ROM_PTR(&pin_P1_15)},
    {QX_ROM_QSTR(QX_QSTR_L), QX_ROM_PTR(&pin_P1_15)},
    {QX_ROM_QSTR(QX_QSTR_D3), QX_ROM_PTR(&pin_P1_15)},
    {QX_ROM_QSTR(QX_QSTR_I2C), QX_ROM_PTR(&board_i2c_obj)},
    {QX_ROM_QSTR(QX_QSTR_SPI), QX_ROM_PTR(&board_spi_obj)},
    {QX_ROM_QSTR(QX_QSTR_UART), QX_ROM_PTR(&board_uart_obj)},
};

}  // namespace

// Stands outside the unnamed namespace so that the dictionary can be linked from other files,
// while the table stays private to this one.
QX_DEFINE_CONST_DICT(board_module_globals, board_module_globals_table);
