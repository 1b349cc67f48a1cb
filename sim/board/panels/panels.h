/*
 * The simulated display panels as rows of the board's wiring (parts.h), and
 * the standard panel a board start option fits. Each attach takes a panel's
 * description and answers {"id"}; the part command (panel.h) reads the
 * panel back. Descriptions:
 *
 *   panel_tft: sck, mosi, cs, dc (none: 9-bit words), reset, ram_width 240,
 *     ram_height 320, visible_x/visible_y 0, visible_width/visible_height
 *     the RAM's, address_bytes 2 (1: 8-bit addresses), colmod 0x66 (the
 *     format after reset), panel_bgr false (the glass's colour order),
 *     view_rotation 0 and view_mirror false (how the viewer holds the
 *     panel), wake_ms 5.
 *   panel_oled: controller "ssd1306" | "sh1107", width 128, height 64 (or 32;
 *     SH1107 128 or 64 by 128), over I2C (scl, sda, address 0x3C) or SPI
 *     (sck, mosi, cs, dc, reset).
 *   panel_epaper: sck, mosi, cs, dc, reset, busy, width 200, height 200,
 *     colour "red" | "grey" | "none", refresh_ms 1500, busy_active "high".
 *   panel_sharp: sck, mosi, cs (active high), width 400, height 240, jdi
 *     false, vcom_ms 1000 (the longest a panel may go without a toggle).
 */
#pragma once

#include "sim/board/parts/parts.h"

control_json tn_panel_tft_attach(const control_json& spec);
control_json tn_panel_oled_attach(const control_json& spec);
control_json tn_panel_epaper_attach(const control_json& spec);
control_json tn_panel_sharp_attach(const control_json& spec);

// The standard panel: an ILI9341-style 240x320 RGB TFT on SCK/MOSI with CS
// on D5, D/C on D6 and reset on D11, held landscape (the firmware writes it
// through MADCTL's row/column exchange). Fitting it attaches it (kept across
// resets when `standing`, as a control command's parts are, and the fitting
// with it) and tells the board a 320x240 display is fitted, which the
// firmware reads as it starts.
control_json tn_panels_fit_standard(bool standing);
