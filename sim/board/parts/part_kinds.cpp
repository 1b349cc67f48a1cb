// The kinds of outside part a wiring file or the control socket can attach,
// one row each, sorted by name.
#include "sim/board/parts/button.h"
#include "sim/board/parts/led.h"
#include "sim/board/parts/uart_part.h"
#include "sim/board/parts/wires.h"

constexpr tn_part_kind tn_part_kinds[] = {
    {"button", tn_part_button_attach},
    {"drive", tn_part_drive_attach},
    {"jumper", tn_part_jumper_attach},
    {"led", tn_part_led_attach},
    {"uart", tn_part_uart_attach},
};
const size_t tn_part_kind_count = std::size(tn_part_kinds);
