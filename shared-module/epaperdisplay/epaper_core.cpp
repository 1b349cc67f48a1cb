/*
 * The e-paper refresh. Each area gets one RAM window per plane, then the
 * plane command and the area's pixels as one stream of rows: the chunks run
 * across each row before the next, so the controller's RAM pointer needs no
 * window of its own per chunk. Pass 0 draws the black plane as grey with
 * the top bit deciding; pass 1 draws the colour plane (the second grey bit,
 * the highlight hue, or nothing). A multi-colour panel is first washed to
 * its clean colour and waited for.
 */
#include "shared-module/epaperdisplay/epaper_core.h"

#include <algorithm>
#include <cstring>

#include "py/runtime.h"
#include "shared-module/displayio/legacy/ColorConverter.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"

namespace {

constexpr uint8_t clean_colour_pair = 0x77;  // colour 7 in both nibbles
constexpr size_t clean_piece = 64;

// The type of the embedded pin object doubles as the flag: None means the panel's state has to be
// judged by time instead.
bool has_busy_line(const epaperdisplay_epaper_core_t* self) {
    return self->busy.base.type != &qx_type_NoneType;
}

bool reads_busy(const epaperdisplay_epaper_core_t* self) {
    return common_hal_digitalio_digitalinout_get_value(&self->busy) == self->busy_state;
}

// Lets the rest of the system run for about one tick.
void idle_a_tick() {
    background_callback_run_all();
    // The wake-up is armed before idling; without it the processor could sleep until some
    // unrelated interrupt came.
    port_interrupt_after_ticks(1);
    port_idle_until_interrupt();
}

// Resets the record to empty as well, so a second release does not hand the same block to
// port_free again.
void free_sequence(epaperdisplay_sequence_t* sequence) {
    port_free(sequence->bytes);
    *sequence = {nullptr, 0};
}

// Raises MemoryError when the port heap is full, so a caller must not have given up its old
// sequence before calling this.
epaperdisplay_sequence_t copy_sequence(const uint8_t* bytes, uint16_t len) {
    if (len == 0) {
        return {nullptr, 0};
    }
    auto* copy = static_cast<uint8_t*>(port_malloc(len, false));
    if (copy == nullptr) {
        qx_raise_msg(&qx_type_MemoryError, nullptr);
    }
    std::memcpy(copy, bytes, len);
    return {copy, len};
}

void send(epaperdisplay_epaper_core_t* self, display_byte_type_t kind, const uint8_t* data, uint32_t len) {
    self->bus.send(self->bus.bus, kind, self->chip_select, data, len);
}

// A command alone in its own transaction; false when the bus cannot be had.
bool send_command(epaperdisplay_epaper_core_t* self, uint16_t command) {
    if (!displayio_display_bus_begin_transaction(&self->bus)) {
        return false;
    }
    uint8_t c = static_cast<uint8_t>(command);
    send(self, DISPLAY_COMMAND, &c, 1);
    displayio_display_bus_end_transaction(&self->bus);
    return true;
}

// Ends a refresh the panel has finished and gives back the tick that activate asked for. The flag
// is cleared before the stop sequence goes out, so a background step that runs during the
// sequence's delays finds nothing left to complete.
void complete_refresh(epaperdisplay_epaper_core_t* self) {
    supervisor_disable_tick();
    self->refreshing = false;
    epaperdisplay_epaper_core_send_command_sequence(self, false, &self->stop_sequence);
}

// The refresh sequence goes out; the panel works on its own from here, and
// the tick stays on so the background step sees it finish.
void activate(epaperdisplay_epaper_core_t* self) {
    epaperdisplay_epaper_core_send_command_sequence(self, false, &self->refresh_sequence);
    supervisor_enable_tick();
    self->refreshing = true;
    displayio_display_core_finish_refresh(&self->core);
}

// Every row of the panel in the clean colour, then a refresh waited for.
void clean(epaperdisplay_epaper_core_t* self) {
    if (!epaperdisplay_epaper_core_start_refresh(self)) {
        return;
    }
    uint8_t pairs[clean_piece];
    std::memset(pairs, clean_colour_pair, sizeof(pairs));
    // Two pixels share a byte at this depth. A width of 600 gives 300 bytes a row, sent as four
    // pieces of 64 and a last one of 44.
    uint32_t row_bytes = self->core.width / 2u;
    bool sent = send_command(self, self->write_black_ram_command);
    // Each row is its own transaction, and losing the bus ends the loop through sent.
    for (uint16_t row = 0; sent && row < self->core.height; row++) {
        sent = displayio_display_bus_begin_transaction(&self->bus);
        for (uint32_t done = 0; sent && done < row_bytes; done += clean_piece) {
            send(self, DISPLAY_DATA, pairs, std::min<uint32_t>(clean_piece, row_bytes - done));
        }
        if (sent) {
            displayio_display_bus_end_transaction(&self->bus);
        }
    }
    activate(self);
    // The loop does not look at the panel itself: refreshing is cleared by complete_refresh, so
    // the background step has to get its turn while this waits. After Ctrl-C the flag stays set
    // and a later background step ends the wash.
    while (self->refreshing && !qx_hal_is_interrupted()) {
        idle_a_tick();
    }
}

// Readies the colour space for a pass; false when the pass sends blank planes.
bool prepare_pass(epaperdisplay_epaper_core_t* self, int pass) {
    _displayio_colorspace_t& cs = self->core.colorspace;
    if (!self->acep) {
        cs.grayscale = true;
        cs.grayscale_bit = 7;
    }
    if (pass == 0) {
        return true;
    }
    // Four grey levels are split over the planes: bit 7 went to the first and bit 6 goes to this
    // one. A grey of 0x40 thus has 0 in the black plane and 1 here, before any inversion.
    if (self->grayscale) {
        cs.grayscale_bit = 6;
        return true;
    }
    if (cs.tricolor) {
        cs.grayscale = false;
        return true;
    }
    return self->acep;
}

// One plane of an area; false when the bus could not be had.
bool write_plane(epaperdisplay_epaper_core_t* self, const displayio_area_t* clipped, int pass) {
    displayio_display_core_t* core = &self->core;
    // The window is set again for each plane, which brings the controller's RAM pointer back to
    // the area's start before the second stream.
    if (self->bus.row_command != NO_COMMAND) {
        displayio_display_bus_set_region_to_update(&self->bus, &core->colorspace, clipped);
    }
    if (!send_command(self, pass == 0 ? self->write_black_ram_command : self->write_color_ram_command)) {
        return false;
    }
    // When this is false the chunks are still sent, as zeros or, with inversion, as ones, so that
    // old contents of the colour plane do not stay in the panel's RAM.
    bool draw = prepare_pass(self, pass);
    bool invert = pass == 0 ? self->black_bits_inverted : self->color_bits_inverted;
    displayio_chunk_plan_t plan = displayio_display_core_plan_chunks(core, clipped, CHUNKS_ROWS);
    uint32_t buffer[DISPLAYIO_CHUNK_WORDS];
    uint32_t mask[DISPLAYIO_CHUNK_MASK_WORDS];
    displayio_area_t chunk;
    displayio_display_core_first_chunk(clipped, &plan, &chunk);
    do {
        // Both start empty for every chunk, because displayio_store_pixel merges pixels smaller
        // than a byte with OR and leftovers from the previous chunk would show through.
        std::memset(mask, 0, plan.mask_words * sizeof(mask[0]));
        std::memset(buffer, 0, sizeof(buffer));
        if (draw) {
            (void)displayio_display_core_fill_area(core, &chunk, mask, buffer);
        }
        // Inversion comes after drawing, so pixels that no layer touched are flipped too. The
        // whole buffer is flipped for simplicity of the loop, but only the chunk's own bytes are
        // sent.
        if (invert) {
            for (uint32_t& word : buffer) {
                word = ~word;
            }
        }
        if (!displayio_display_bus_begin_transaction(&self->bus)) {
            return false;
        }
        send(self, DISPLAY_DATA, reinterpret_cast<const uint8_t*>(buffer),
             displayio_display_core_chunk_bytes(core, &chunk));
        displayio_display_bus_end_transaction(&self->bus);
        // Runs after the transaction has ended, so background work finds the bus released between
        // chunks.
        background_callback_run_all();
    } while (displayio_display_core_next_chunk(clipped, &plan, &chunk));
    return true;
}

void write_area(epaperdisplay_epaper_core_t* self, const displayio_area_t* area) {
    displayio_area_t clipped;
    // An area that lies wholly off the display has nothing to send.
    if (!displayio_display_core_clip_area(&self->core, area, &clipped)) {
        return;
    }
    int passes = self->write_color_ram_command != NO_COMMAND ? 2 : 1;
    // A plane that loses the bus ends this area, so the colour plane is not attempted after a
    // failed black one. The caller still goes on to the next area.
    for (int pass = 0; pass < passes && write_plane(self, &clipped, pass); pass++) {
    }
}

void write_areas(void* context) {
    auto* self = static_cast<epaperdisplay_epaper_core_t*>(context);
    displayio_display_core_t* core = &self->core;
    // Without a row window command a part of the RAM cannot be addressed, so the whole picture
    // must be sent. The flag has to be set before the refresh areas are asked for.
    if (self->bus.row_command == NO_COMMAND) {
        core->full_refresh = true;
    }
    for (const displayio_area_t* area = displayio_display_core_get_refresh_areas(core); area != nullptr;
         area = area->next) {
        write_area(self, area);
    }
}

// Colour space, depth and planes from the highlight colours and the panel kind.
void construct_colour_modes(epaperdisplay_epaper_core_t* self, const epaperdisplay_construct_args_t* args) {
    self->acep = args->acep || args->spectra6;
    bool highlight = args->highlight_color != 0;
    uint16_t depth = 1;
    bool grey = true;
    if (self->acep) {
        depth = 4;
        grey = false;
    } else if (highlight && args->write_color_ram_command == NO_COMMAND) {
        depth = 2;  // both planes in one
        grey = false;
    }
    self->grayscale = !self->acep && args->grayscale;
    displayio_display_core_construct(&self->core, args->width, args->height, args->rotation, depth, grey, true, 1,
                                     true, true);
    _displayio_colorspace_t& cs = self->core.colorspace;
    if (highlight) {
        cs.tricolor = true;
        cs.tricolor_hue = displayio_colorconverter_compute_hue(args->highlight_color);
    }
    // A second highlight replaces three-colour mode instead of adding to it, so tricolor and
    // fourcolor are not both set. It is ignored when the first highlight is 0.
    if (highlight && args->highlight_color2 != 0) {
        cs.tricolor = false;
        cs.fourcolor = true;
        cs.fourcolor_hue = displayio_colorconverter_compute_hue(args->highlight_color2);
    }
    cs.sevencolor = args->acep;
    cs.sixcolor = args->spectra6;
}

}  // namespace

void epaperdisplay_epaper_core_construct(epaperdisplay_epaper_core_t* self,
                                         const epaperdisplay_construct_args_t* args) {
    // Set before anything that can raise: if a copy below fails, the object already reads as
    // having no busy line, no refresh running and empty sequences.
    self->busy.base.type = &qx_type_NoneType;
    self->start_sequence = self->stop_sequence = self->refresh_sequence = {nullptr, 0};
    self->refreshing = false;
    construct_colour_modes(self, args);
    displayio_display_bus_construct(&self->bus, args->bus, args->ram_width, args->ram_height, args->colstart,
                                    args->rowstart, args->set_column_window_command, args->set_row_window_command,
                                    args->set_current_column_command, args->set_current_row_command, false,
                                    args->always_toggle_chip_select, false, args->address_little_endian);
    self->chip_select =
        args->always_toggle_chip_select ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    self->milliseconds_per_frame = args->milliseconds_per_frame;
    self->start_up_time_ms = args->start_up_time;
    self->refresh_time = args->refresh_time;
    self->write_black_ram_command = args->write_black_ram_command;
    self->write_color_ram_command = args->write_color_ram_command;
    self->black_bits_inverted = args->black_bits_inverted;
    self->color_bits_inverted = args->color_bits_inverted;
    self->busy_state = args->busy_state;
    self->two_byte_sequence_length = args->two_byte_sequence_length;
    self->start_sequence = copy_sequence(args->start_sequence, args->start_sequence_len);
    self->stop_sequence = copy_sequence(args->stop_sequence, args->stop_sequence_len);
    self->refresh_sequence = copy_sequence(args->refresh_sequence, args->refresh_sequence_len);
    if (args->busy_pin != nullptr) {
        (void)common_hal_digitalio_digitalinout_construct(&self->busy, args->busy_pin);
        // The type is set once the pin is constructed, and from then on has_busy_line lets the pin
        // be read.
        self->busy.base.type = &digitalio_digitalinout_type;
        (void)common_hal_digitalio_digitalinout_switch_to_input(&self->busy, PULL_NONE);
    }
}

void epaperdisplay_epaper_core_send_command_sequence(epaperdisplay_epaper_core_t* self, bool should_wait_for_busy,
                                                     const epaperdisplay_sequence_t* sequence) {
    size_t offset = 0;
    displayio_sequence_record_t record;
    // The loop ends at the first result that is not a record, be it the end of the sequence or a
    // malformed record.
    while (displayio_sequence_next(sequence->bytes, sequence->len, &offset, self->two_byte_sequence_length,
                                   &record) == SEQUENCE_RECORD) {
        if (!displayio_display_bus_wait_for_transaction(&self->bus)) {
            return;
        }
        send(self, DISPLAY_COMMAND, &record.command, 1);
        // Command and data share one transaction. A record without data makes a send of length
        // zero, which FourWire ignores.
        send(self, DISPLAY_DATA, record.data, record.length);
        displayio_display_bus_end_transaction(&self->bus);
        // The delay comes after the transaction, so the bus is not held while the panel settles.
        qx_hal_delay_ms(record.delay_ms);
        if (should_wait_for_busy) {
            epaperdisplay_epaper_core_wait_for_busy(self);
        }
        if (qx_hal_is_interrupted()) {
            return;
        }
    }
}

bool epaperdisplay_epaper_core_start_refresh(epaperdisplay_epaper_core_t* self) {
    // The bus is tested first, so the core is not marked as refreshing when the bus is taken.
    if (!displayio_display_bus_is_free(&self->bus) || !displayio_display_core_start_refresh(&self->core)) {
        return false;
    }
    (void)self->bus.bus_reset(self->bus.bus);
    qx_hal_delay_ms(self->start_up_time_ms);
    // Waits for busy after each record, since the panel has just been reset and may hold the line
    // while it works through its setup.
    epaperdisplay_epaper_core_send_command_sequence(self, true, &self->start_sequence);
    return true;
}

// Returns at once without a busy line. It also returns on Ctrl-C, so a caller cannot take the
// return as proof that the panel is idle.
void epaperdisplay_epaper_core_wait_for_busy(epaperdisplay_epaper_core_t* self) {
    while (has_busy_line(self) && reads_busy(self) && !qx_hal_is_interrupted()) {
        idle_a_tick();
    }
}

uint32_t epaperdisplay_epaper_core_get_time_to_refresh(epaperdisplay_epaper_core_t* self) {
    if (self->core.last_refresh == 0) {
        return 0;
    }
    // The remainder cannot exceed the 32-bit interval, so the cast below loses nothing: with an
    // interval of 180000 ms and 60000 ms elapsed, 120000 is returned.
    uint64_t elapsed = supervisor_ticks_ms64() - self->core.last_refresh;
    if (elapsed > self->milliseconds_per_frame) {
        return 0;
    }
    return static_cast<uint32_t>(self->milliseconds_per_frame - elapsed);
}

void epaperdisplay_epaper_core_background(epaperdisplay_epaper_core_t* self) {
    if (!self->refreshing) {
        return;
    }
    // A busy line is trusted over the clock. Without one, the refresh counts as finished once more
    // than refresh_time has passed since last_refresh.
    bool done = has_busy_line(self) ? !reads_busy(self)
                                    : supervisor_ticks_ms64() - self->core.last_refresh > self->refresh_time;
    if (done) {
        complete_refresh(self);
    }
}

bool epaperdisplay_epaper_core_get_busy(epaperdisplay_epaper_core_t* self) {
    // Does the completion check first, so a program that polls this sees the end promptly; the
    // call may therefore send the stop sequence.
    epaperdisplay_epaper_core_background(self);
    return self->refreshing;
}

void epaperdisplay_epaper_core_change_refresh_mode_parameters(epaperdisplay_epaper_core_t* self,
                                                              const uint8_t* start_sequence, uint16_t len,
                                                              uint32_t milliseconds_per_frame) {
    // Copied before the old one is freed: if memory runs out, the exception leaves the previous
    // sequence and interval in force.
    epaperdisplay_sequence_t copy = copy_sequence(start_sequence, len);
    free_sequence(&self->start_sequence);
    self->start_sequence = copy;
    self->milliseconds_per_frame = milliseconds_per_frame;
}

bool epaperdisplay_epaper_core_refresh(epaperdisplay_epaper_core_t* self) {
    // A refresh still running on the panel refuses the new one. If the panel is done but the
    // background step has not noticed, the stop sequence is sent here, before the next start
    // sequence.
    if (self->refreshing && has_busy_line(self)) {
        if (reads_busy(self)) {
            return false;
        }
        complete_refresh(self);
    }
    // With no root group there is nothing to draw, which counts as success.
    if (self->core.current_group == nullptr) {
        return true;
    }
    // Checked once for wash and picture together, so the picture can follow the wash without
    // waiting out another interval.
    if (epaperdisplay_epaper_core_get_time_to_refresh(self) != 0 || !displayio_display_bus_is_free(&self->bus)) {
        return false;
    }
    if (self->acep) {
        clean(self);
        // The wash left nothing of the old picture: all of it is drawn again.
        self->core.full_refresh = true;
    }
    // Ctrl-C may have cut the wash short, and then the panel must not be reset under a refresh
    // that is still running.
    if (qx_hal_is_interrupted() || !epaperdisplay_epaper_core_start_refresh(self)) {
        return false;
    }
    displayio_display_bus_guarded_refresh(&self->bus, &self->core, write_areas, self);
    activate(self);
    return true;
}

void epaperdisplay_epaper_core_release(epaperdisplay_epaper_core_t* self) {
    // A transaction left open would keep the bus locked, and the stop sequence below needs it.
    if (self->bus.in_transaction) {
        displayio_display_bus_end_transaction(&self->bus);
    }
    if (self->refreshing) {
        supervisor_disable_tick();
        // Cleared before waiting, because the wait runs background callbacks and the completion
        // check would otherwise send the stop sequence a second time.
        self->refreshing = false;
        epaperdisplay_epaper_core_wait_for_busy(self);
        epaperdisplay_epaper_core_send_command_sequence(self, false, &self->stop_sequence);
    }
    release_display_core(&self->core);
    if (has_busy_line(self)) {
        common_hal_digitalio_digitalinout_deinit(&self->busy);
        self->busy.base.type = &qx_type_NoneType;
    }
    // Freed last, since the stop sequence is still read above.
    free_sequence(&self->start_sequence);
    free_sequence(&self->stop_sequence);
    free_sequence(&self->refresh_sequence);
}

void epaperdisplay_epaper_core_collect_ptrs(epaperdisplay_epaper_core_t* self) {
    displayio_display_core_collect_ptrs(&self->core);
    displayio_display_bus_collect_ptrs(&self->bus);
}
