// The kinds of outside part a wiring file or the control socket can attach,
// one row each, sorted by name.
#include "sim/board/panels/panels.h"
#include "sim/board/parts/adc_input.h"
#include "sim/board/parts/button.h"
#include "sim/board/parts/glintra_strip.h"
#include "sim/board/parts/i2c_wiring.h"
#include "sim/board/parts/key_matrix.h"
#include "sim/board/parts/led.h"
#include "sim/board/parts/pwm_recorder.h"
#include "sim/board/parts/rotary_encoder.h"
#include "sim/board/parts/shift_register_keys.h"
#include "sim/board/parts/spi_loopback.h"
#include "sim/board/parts/spi_recorder.h"
#include "sim/board/parts/touch_pad.h"
#include "sim/board/parts/uart_part.h"
#include "sim/board/parts/wires.h"

// Maps each part kind's name to the function that attaches it. tn_parts_attach scans the rows for
// the description's "part" and passes the whole description on, so a new kind needs a row here and
// its header above. The I2C kinds share one attach function, which reads "part" again to tell them
// apart. Error messages list the kinds in this order.
constexpr tn_part_kind tn_part_kinds[] = {
    {"adc_input", tn_part_adc_input_attach},
    {"button", tn_part_button_attach},
    {"demux_matrix", tn_part_demux_matrix_attach},
    {"drive", tn_part_drive_attach},
    {"glintra_strip", tn_part_glintra_strip_attach},
    {"i2c_eeprom", tn_part_i2c_attach},
    {"i2c_nack_after", tn_part_i2c_attach},
    {"i2c_sensor", tn_part_i2c_attach},
    {"i2c_stretcher", tn_part_i2c_attach},
    {"i2c_stuck", tn_part_i2c_attach},
    {"jumper", tn_part_jumper_attach},
    {"key_matrix", tn_part_key_matrix_attach},
    {"led", tn_part_led_attach},
    {"panel_epaper", tn_panel_epaper_attach},
    {"panel_oled", tn_panel_oled_attach},
    {"panel_sharp", tn_panel_sharp_attach},
    {"panel_tft", tn_panel_tft_attach},
    {"pwm_recorder", tn_part_pwm_recorder_attach},
    {"rotary_encoder", tn_part_rotary_encoder_attach},
    {"shift_register_keys", tn_part_shift_register_keys_attach},
    {"spi_loopback", tn_part_spi_loopback_attach},
    {"spi_recorder", tn_part_spi_recorder_attach},
    {"touch_pad", tn_part_touch_pad_attach},
    {"uart", tn_part_uart_attach},
};
// The loops in parts.cpp see an extern array of unknown size, so they need this count; taking it
// from the table keeps it right when rows are added.
const size_t tn_part_kind_count = std::size(tn_part_kinds);
