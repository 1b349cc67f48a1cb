/*
 * The fitted 320 x 240 TFT: an ILI9341-compatible controller (240 x 320 RAM,
 * turned to landscape by MADCTL's row/column exchange) on FourWire over the
 * board's SCK and MOSI, chip select D5, data/command D6, reset D11, at
 * 24 MHz, RGB565. Bus and display take the two slots as a program's would,
 * so the display becomes primary and survives programs like any primary
 * display, and release_displays gives it up.
 */
#include "board/board_display.h"

#include "shared-bindings/busdisplay/BusDisplay.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "tn_hw.h"

namespace {

constexpr uint16_t width = 320;
constexpr uint16_t height = 240;
constexpr uint32_t baudrate = 24000000;
constexpr uint8_t caset = 0x2A;
constexpr uint8_t raset = 0x2B;
constexpr uint8_t ramwr = 0x2C;
constexpr uint8_t delay = 0x80;  // a delay byte follows the record's data

// Records of command, flags (delay bit, data length), data, delay in ms.
constexpr uint8_t init_sequence[] = {
    0x01, delay, 150,   // SWRESET
    0x11, delay, 120,   // SLPOUT
    0x3A, 1, 0x55,      // COLMOD: 16 bits a pixel
    0x36, 1, 0x20,      // MADCTL: MV, landscape
    0x29, delay, 20,    // DISPON
};

fourwire_fourwire_obj_t* build_bus() {
    primary_display_bus_t* slot = allocate_display_bus();
    if (slot == nullptr) {
        return nullptr;
    }
    fourwire_fourwire_obj_t* bus = &slot->fourwire;
    bus->base.type = &fourwire_fourwire_type;
    bus->inline_bus.base.type = &busio_spi_type;
    common_hal_busio_spi_construct(&bus->inline_bus, &pin_P0_14, &pin_P0_13, nullptr, false);
    common_hal_fourwire_fourwire_construct(bus, &bus->inline_bus, const_cast<mcu_pin_obj_t*>(&pin_P0_07),
                                           const_cast<mcu_pin_obj_t*>(&pin_P1_08),
                                           const_cast<mcu_pin_obj_t*>(&pin_P0_06), baudrate, 0, 0);
    return bus;
}

}  // namespace

void board_display_init() {
    if (tn_hw_fitted_display() != tn_hw_display::tft_320x240) {
        return;
    }
    fourwire_fourwire_obj_t* bus = build_bus();
    primary_display_t* slot = bus != nullptr ? allocate_display() : nullptr;
    if (slot == nullptr) {
        return;
    }
    busdisplay_busdisplay_obj_t* display = &slot->busdisplay;
    display->base.type = &busdisplay_busdisplay_type;
    common_hal_busdisplay_busdisplay_construct(
        display, bus, width, height, 0, 0, 0, 16, false, true, 1, false, true, caset, raset, ramwr, init_sequence,
        sizeof(init_sequence), nullptr, NO_COMMAND, 1.0f, false, false, true, 60, true, false, 50000);
}
