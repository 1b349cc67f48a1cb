// Facts of the board that firmware on the chip reads from its linker script
// and registers: where the static RAM image ends, the no-init word, the
// bootloader's retained register and the boot button. On the simulated board
// they come from the board model.
#pragma once

#include <cstddef>
#include <cstdint>

struct tn_hw_ram_layout {
    uint8_t* image_start;  // the RAM base
    uint8_t* image_end;    // start of free RAM
    uint8_t* ram_end;
};

const tn_hw_ram_layout& tn_hw_ram();
// The last word of the RAM image; no reset clears it.
volatile uint32_t& tn_hw_saved_word();
// The power block's retained register, read by the bootloader at reset: these
// values ask it to stay for a new image (as a UF2 drive, or over its serial
// update protocol) instead of starting the firmware.
constexpr uint8_t TN_HW_GPREGRET_UF2 = 0x57;
constexpr uint8_t TN_HW_GPREGRET_UPDATE = 0x4E;
void tn_hw_gpregret_set(uint8_t value);
uint8_t tn_hw_gpregret_get();
// Stands in for reading the boot button's pin until the pin layer exists.
bool tn_hw_boot_button_pressed();
// The power block's USBREGSTATUS register: bit 0 is set while VBUS is present.
uint32_t tn_hw_power_usbregstatus();
// The display fitted to the board, if any; board_init builds the console's
// display on it. The simulated board fits one when started with a panel.
enum class tn_hw_display : uint8_t { none, tft_320x240 };
tn_hw_display tn_hw_fitted_display();
