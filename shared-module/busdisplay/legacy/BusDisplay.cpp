/*
 * The bus-driven display and its refresh. Each refresh area is clipped to
 * the panel and cut into chunks that fit one 512-byte buffer; every chunk
 * gets its own RAM window, then the write-RAM command and its pixels, and
 * the rest of the system runs between chunks. A bus that cannot be had
 * abandons the area; a raise inside a transfer (Ctrl-C) ends the refresh
 * with the bus given back, so the next one can run.
 */
#include "shared-bindings/busdisplay/BusDisplay.h"

#include <algorithm>
#include <cstring>

#include "py/runtime.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Needs an open transaction. When the bus sends data as commands, the separate write-RAM command
// is left out and the pixels follow directly.
void send_chunk(busdisplay_busdisplay_obj_t* self, const uint32_t* buffer, uint32_t bytes) {
    displayio_display_bus_t* bus = &self->bus;
    if (!bus->data_as_commands) {
        bus->send(bus->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, &self->write_ram_command, 1);
    }
    bus->send(bus->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, reinterpret_cast<const uint8_t*>(buffer), bytes);
}

void refresh_area(void* context, const displayio_area_t* area) {
    auto* self = static_cast<busdisplay_busdisplay_obj_t*>(context);
    displayio_display_core_t* core = &self->core;
    displayio_area_t clipped;
    // An area wholly outside the panel ends here. The loop below runs its body before testing for
    // a further chunk, so it needs an area with something in it.
    if (!displayio_display_core_clip_area(core, area, &clipped)) {
        return;
    }
    displayio_chunk_plan_t plan = displayio_display_core_plan_chunks(
        core, &clipped, self->bus.SH1107_addressing ? CHUNKS_SH1107 : CHUNKS_BUS);
    uint32_t buffer[DISPLAYIO_CHUNK_WORDS];
    uint32_t mask[DISPLAYIO_CHUNK_MASK_WORDS];
    displayio_area_t chunk;
    displayio_display_core_first_chunk(&clipped, &plan, &chunk);
    do {
        // Both arrays are reused, so they are cleared for each chunk; otherwise the mask and
        // pixels of the previous chunk would carry over into this one.
        std::memset(mask, 0, plan.mask_words * sizeof(mask[0]));
        std::memset(buffer, 0, sizeof(buffer));
        (void)displayio_display_core_fill_area(core, &chunk, mask, buffer);
        // The window is set before the pixel transaction is opened, because the pixels that follow
        // land in whichever window the panel was last given.
        displayio_display_bus_set_region_to_update(&self->bus, &core->colorspace, &chunk);
        if (!displayio_display_bus_begin_transaction(&self->bus)) {
            return;
        }
        // The length comes from the chunk, not from the buffer, since a chunk may fill only part
        // of it.
        send_chunk(self, buffer, displayio_display_core_chunk_bytes(core, &chunk));
        // The transaction is closed before background work runs, so that work does not find the
        // bus held by this refresh.
        displayio_display_bus_end_transaction(&self->bus);
        background_callback_run_all();
    } while (displayio_display_core_next_chunk(&clipped, &plan, &chunk));
    displayio_display_bus_flush(&self->bus);
}

void refresh_display(void* context) {
    auto* self = static_cast<busdisplay_busdisplay_obj_t*>(context);
    displayio_display_core_t* core = &self->core;
    // The bus is tested first, so a busy bus leaves the core's refresh state alone: start_refresh
    // is not called, and a refresh that did not start is not finished either.
    if (!displayio_display_bus_is_free(&self->bus) || !displayio_display_core_start_refresh(core)) {
        return;
    }
    // refresh_area() runs under the guard with the display as its context. The finish call comes
    // after it, once the areas have been dealt with.
    displayio_display_bus_guarded_refresh(&self->bus, core, refresh_area, self);
    displayio_display_core_finish_refresh(core);
}

// Sets the brightness through the panel's own command. Answers false, with nothing sent, when the
// bus cannot be had. The caller must have ruled out NO_COMMAND, since only the low byte of the
// command is used.
bool send_brightness_command(busdisplay_busdisplay_obj_t* self, float brightness) {
    displayio_display_bus_t* bus = &self->bus;
    if (!displayio_display_bus_begin_transaction(bus)) {
        return false;
    }
    // Expects a brightness from 0 to 1: 0.5 gives 127.
    uint8_t bytes[2] = {static_cast<uint8_t>(self->brightness_command),
                        static_cast<uint8_t>(static_cast<unsigned>(brightness * 255))};
    // A bus that sends data as commands takes the command and its value in one piece; otherwise
    // the value goes separately as data.
    if (bus->data_as_commands) {
        bus->send(bus->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, bytes, 2);
    } else {
        bus->send(bus->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, bytes, 1);
        bus->send(bus->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, bytes + 1, 1);
    }
    displayio_display_bus_end_transaction(bus);
    return true;
}

}  // namespace

void common_hal_busdisplay_busdisplay_construct(
    busdisplay_busdisplay_obj_t* self, qx_obj_t bus, uint16_t width, uint16_t height, int16_t colstart,
    int16_t rowstart, int rotation, uint16_t color_depth, bool grayscale, bool pixels_in_byte_share_row,
    uint8_t bytes_per_cell, bool reverse_pixels_in_byte, bool reverse_bytes_in_word, uint8_t set_column_command,
    uint8_t set_row_command, uint8_t write_ram_command, const uint8_t* init_sequence, size_t init_sequence_len,
    const mcu_pin_obj_t* backlight_pin, uint16_t brightness_command, float brightness, bool single_byte_bounds,
    bool data_as_commands, bool auto_refresh, uint16_t native_frames_per_second, bool backlight_on_high,
    bool SH1107_addressing, uint32_t backlight_pwm_frequency) {
    // These two come before the steps that can raise. With auto-refresh off the background does
    // not draw a half-built display, and with the backlight marked None a release has no pin to
    // give back.
    self->auto_refresh = false;
    self->backlight.base.type = &qx_type_NoneType;
    displayio_display_core_construct(&self->core, width, height, rotation, color_depth, grayscale,
                                     pixels_in_byte_share_row, bytes_per_cell, reverse_pixels_in_byte,
                                     reverse_bytes_in_word);
    uint16_t ram = single_byte_bounds ? 255 : 256;
    // SH1107 addressing is passed on only at a colour depth of 1; at other depths the request is
    // ignored.
    displayio_display_bus_construct(&self->bus, bus, ram, ram, colstart, rowstart, set_column_command,
                                    set_row_command, NO_COMMAND, NO_COMMAND, data_as_commands, false,
                                    SH1107_addressing && color_depth == 1, false);
    self->write_ram_command = write_ram_command;
    self->brightness_command = brightness_command;
    self->first_manual_refresh = !auto_refresh;
    self->backlight_on_high = backlight_on_high;
    self->native_frames_per_second = native_frames_per_second;
    // Whole milliseconds, cut down: 60 frames per second gives 16. The rate must not be zero, as
    // it is the divisor.
    self->native_ms_per_frame = static_cast<uint16_t>(1000 / native_frames_per_second);
    self->last_refresh_call = 0;
    // The panel is initialised before the backlight pin is claimed, so a failure raises here with
    // the backlight still marked None.
    if (!displayio_display_bus_send_init_sequence(&self->bus, init_sequence, init_sequence_len)) {
        qx_raise_RuntimeError_varg(QX_ERROR_TEXT("%q init failed"), QX_QSTR_display);
    }
    busdisplay_backlight_construct(&self->backlight, backlight_pin, backlight_pwm_frequency);
    (void)common_hal_busdisplay_busdisplay_set_brightness(self, brightness);
    // The first refresh draws the whole panel, splash or not.
    (void)supervisor_show_splash(&self->core);
    self->core.full_refresh = true;
    // Comes last, because from here on the background task may start refreshing and needs the bus,
    // core and frame time in place.
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, auto_refresh);
}

// Tries the backlight pin first and the panel's brightness command second. Answers false and
// leaves the remembered brightness alone when neither can be used.
bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t* self, float brightness) {
    // For a backlight that lights on a low level the value is turned round: 0.25 is sent as 0.75.
    if (!self->backlight_on_high) {
        brightness = 1.0f - brightness;
    }
    if (busdisplay_backlight_set(&self->backlight, brightness)) {
        self->current_brightness = brightness;
        return true;
    }
    if (self->brightness_command == NO_COMMAND || !send_brightness_command(self, brightness)) {
        return false;
    }
    self->current_brightness = brightness;
    return true;
}

float common_hal_busdisplay_busdisplay_get_brightness(const busdisplay_busdisplay_obj_t* self) {
    return self->current_brightness;
}

bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t* self, displayio_group_t* group) {
    return displayio_display_core_set_root_group(&self->core, group);
}

void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t* self, int rotation) {
    displayio_display_core_set_rotation_and_update(&self->core, rotation);
}

bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t* self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame) {
    // The core does the pacing and gets refresh_display() to call for the drawing, the same
    // function the background task uses. The last-call time and first-refresh flag are passed by
    // address because they live in this display.
    return displayio_display_core_paced_refresh(&self->core, &self->last_refresh_call, &self->first_manual_refresh,
                                                self->auto_refresh, target_ms_per_frame, maximum_ms_per_real_frame,
                                                refresh_display, self);
}

void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t* self, bool on) {
    // Both flags go to the core by address, so switching modes can also update the state that
    // manual refreshes rely on.
    displayio_display_core_set_auto_refresh(&self->auto_refresh, &self->first_manual_refresh, on);
}

bool common_hal_busdisplay_busdisplay_get_auto_refresh(const busdisplay_busdisplay_obj_t* self) {
    return self->auto_refresh;
}

void release_busdisplay(busdisplay_busdisplay_obj_t* self) {
    if (self->bus.in_transaction) {
        // A raise (Ctrl-C) inside the init sequence's transfer left the bus held.
        displayio_display_bus_end_transaction(&self->bus);
    }
    // Auto-refresh goes off before the core is released, so the background task does not draw from
    // a core that is being taken down.
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, false);
    release_display_core(&self->core);
    busdisplay_backlight_deinit(&self->backlight);
}

// Keeps the display in use after a program ends. Auto-refresh is switched on because no program is
// left to call for a refresh.
void reset_busdisplay(busdisplay_busdisplay_obj_t* self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, true);
    // The program's root group goes with its heap; the console comes back.
    (void)displayio_display_core_set_root_group(&self->core, nullptr);
    // The terminal is started with the core's own width and height, after the program's group has
    // been removed.
    supervisor_start_terminal(self->core.width, self->core.height);
    (void)supervisor_show_splash(&self->core);
}

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t* self) {
    // The comparison is strict: with a frame time of 16 ms, a refresh is tried once 17 ms have
    // passed since the last one.
    if (self->auto_refresh &&
        supervisor_ticks_ms64() - self->core.last_refresh > self->native_ms_per_frame) {
        refresh_display(self);
    }
}

// Passes the garbage collector on to the core and the bus, so the heap objects they refer to are
// not freed while the display still uses them.
void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t* self) {
    displayio_display_core_collect_ptrs(&self->core);
    displayio_display_bus_collect_ptrs(&self->bus);
}
