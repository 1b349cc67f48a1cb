/*
 * The part of a display that turns a layer tree into pixels: the root group,
 * the logical size and rotation, the pixel format, the root transform
 * derived from the rotation and the panel's whole area in native (buffer)
 * coordinates. Display kinds embed one and add their own transport.
 *
 * A refresh goes area by area, each cut into chunks that fit one fixed
 * buffer of 128 words and its coverage mask: whatever the panel's size, no
 * buffer is sized by it. Rotations are held in 0..359; any rotation but 0
 * and 180 transposes.
 */
#pragma once

#include <cstdint>

#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/legacy/Group.h"

struct displayio_display_core_t {
    displayio_group_t* current_group;  // null: nothing shown
    uint64_t last_refresh;             // supervisor ms at the start and again at the end of the last refresh
    uint16_t width;                    // logical: as the program sees it, after rotation
    uint16_t height;
    uint16_t rotation;
    _displayio_colorspace_t colorspace;
    displayio_buffer_transform_t transform;
    displayio_area_t area;  // the whole panel, native coordinates
    bool full_refresh;
    bool refresh_in_progress;
};

// The one buffer a chunk is drawn into: 128 words.
constexpr uint32_t DISPLAYIO_CHUNK_WORDS = 128;

// How an area is cut: chunks of rows x columns walked down, then right,
// or across each row of chunks first where the pixels must reach the panel
// as one stream in row order.
struct displayio_chunk_plan_t {
    uint16_t rows;
    uint16_t columns;
    uint32_t count;
    uint32_t mask_words;  // at most DISPLAYIO_CHUNK_MASK_WORDS
    bool across_first;
};
// What a transport needs of the cut: the bus pipeline's (its own window per
// chunk), SH1107 pages of 8 rows, squares for a transposed framebuffer copy,
// or whole rows streamed in order (e-paper planes behind one window).
enum displayio_chunk_shape_t : uint8_t { CHUNKS_BUS, CHUNKS_SH1107, CHUNKS_SQUARES, CHUNKS_ROWS };
// One mask bit per pixel of the largest chunk, and a spare word.
constexpr uint32_t DISPLAYIO_CHUNK_MASK_WORDS = DISPLAYIO_CHUNK_WORDS * 32 / 32 + 1;

// Rotation is a multiple of 90 for the constructors; the pixel-format
// arguments fill the colour space. The display it belongs to is already in
// the display slot, and becomes primary when there is none.
void displayio_display_core_construct(displayio_display_core_t* self, uint16_t width, uint16_t height,
                                      int rotation, uint16_t color_depth, bool grayscale,
                                      bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                      bool reverse_pixels_in_byte, bool reverse_bytes_in_word);
// A rotation not 0 or 180 (after normalising) puts the panel on its side.
bool displayio_rotation_transposes(int rotation);
// The same for the new rotation, swapping the logical size when it moves
// between the upright and the transposed pair; the root group is placed
// again and the whole panel redrawn.
void displayio_display_core_set_rotation_and_update(displayio_display_core_t* self, int rotation);
// False while a refresh runs; else marks one running.
bool displayio_display_core_start_refresh(displayio_display_core_t* self);
void displayio_display_core_finish_refresh(displayio_display_core_t* self);
// The part of area on the panel, widened to whole bytes below 8 bits per
// pixel; false when nothing is left.
bool displayio_display_core_clip_area(const displayio_display_core_t* self, const displayio_area_t* area,
                                      displayio_area_t* clipped);
// The chunks of a clipped area, each within one buffer of DISPLAYIO_CHUNK_WORDS.
displayio_chunk_plan_t displayio_display_core_plan_chunks(const displayio_display_core_t* self,
                                                          const displayio_area_t* clipped,
                                                          displayio_chunk_shape_t shape);
// The plan's walk over clipped: its first chunk, then the one after *chunk
// (false after the last).
void displayio_display_core_first_chunk(const displayio_area_t* clipped, const displayio_chunk_plan_t* plan,
                                        displayio_area_t* chunk);
bool displayio_display_core_next_chunk(const displayio_area_t* clipped, const displayio_chunk_plan_t* plan,
                                       displayio_area_t* chunk);
// Bytes a chunk's pixels fill in the buffer.
uint32_t displayio_display_core_chunk_bytes(const displayio_display_core_t* self, const displayio_area_t* chunk);
// The areas to redraw: the whole panel on a full refresh, else the root
// group's; null when there is nothing to draw.
displayio_area_t* displayio_display_core_get_refresh_areas(displayio_display_core_t* self);
void displayio_display_core_collect_ptrs(displayio_display_core_t* self);

// Stores rotation (degrees, normalised into 0..359, so -90 is 270) and
// derives the root transform and the native area from it; width and height
// are the logical size already.
void displayio_display_core_set_rotation(displayio_display_core_t* self, int rotation);
// False when group already sits in a group or on a display; null shows nothing.
bool displayio_display_core_set_root_group(displayio_display_core_t* self, displayio_group_t* group);
uint16_t displayio_display_core_get_width(const displayio_display_core_t* self);
uint16_t displayio_display_core_get_height(const displayio_display_core_t* self);
// Fills area (native coordinates) from the root group into buffer where mask
// is clear; true when every pixel of it was drawn.
bool displayio_display_core_fill_area(displayio_display_core_t* self, const displayio_area_t* area, uint32_t* mask,
                                      uint32_t* buffer);
// Row y (16-bit pixels, the logical width) drawn over what buffer holds;
// its size is checked by the caller, its alignment need not be.
void displayio_display_core_fill_row(displayio_display_core_t* self, int16_t y, uint8_t* buffer);
// Detaches the root group.
void release_display_core(displayio_display_core_t* self);

// A manual refresh paced to target_ms_per_frame (UINT32_MAX: no target):
// false when the frame is dropped; RuntimeError "Below minimum frame rate"
// when the last frame is older than maximum_ms_per_real_frame.
bool displayio_display_core_paced_refresh(displayio_display_core_t* self, uint64_t* last_refresh_call,
                                          bool* first_manual_refresh, bool auto_refresh,
                                          uint32_t target_ms_per_frame, uint32_t maximum_ms_per_real_frame,
                                          void (*refresh)(void* context), void* context);
// Auto-refresh on or off: a display refreshing by itself holds one user of
// the supervisor tick.
void displayio_display_core_set_auto_refresh(bool* auto_refresh, bool* first_manual_refresh, bool on);
