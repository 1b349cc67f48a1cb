/*
 * The display slot and the display bus slot: static records outside the
 * collected heap, so a display and its bus outlive the program that made
 * them. A display or bus object from Python is its slot's record itself.
 * A slot is free while its type word is null or None; releasing a slot
 * gives its hardware back and sets the type to None. The display in the
 * slot is primary (0) or there is none (-1).
 */
#pragma once

#include "py/nlr.h"
#include "shared-module/busdisplay/legacy/BusDisplay.h"
#include "shared-module/epaperdisplay/legacy/EPaperDisplay.h"
#include "shared-module/fourwire/FourWire.h"
#include "shared-module/framebufferio/FramebufferDisplay.h"
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-module/sharpdisplay/SharpMemoryFramebuffer.h"

// A record for any display kind.
union primary_display_t {
    constexpr primary_display_t() : base{} {}
    qx_obj_base_t base;
    busdisplay_busdisplay_obj_t busdisplay;
    epaperdisplay_epaperdisplay_obj_t epaperdisplay;
    framebufferio_framebufferdisplay_obj_t framebufferdisplay;
};

// A record for any bus kind; constant-initialised (the busio records hold atomics).
union primary_display_bus_t {
    constexpr primary_display_bus_t() : base{} {}
    qx_obj_base_t base;
    fourwire_fourwire_obj_t fourwire;
    i2cdisplaybus_i2cdisplaybus_obj_t i2cdisplaybus;
    sharpdisplay_framebuffer_obj_t sharpdisplay;
};

extern constinit primary_display_t displays[1];
extern constinit primary_display_bus_t display_buses[1];
extern int8_t primary_display_number;

// The free slot, zeroed and typed None; null / RuntimeError when taken.
primary_display_t* allocate_display();
primary_display_t* allocate_display_or_raise();
primary_display_bus_t* allocate_display_bus();
primary_display_bus_t* allocate_display_bus_or_raise();
// Gives the display slot back (a constructor that could not finish).
void displayio_release_display_slot();
// Runs a constructor on the display just taken from the slot; a raise in it
// gives the slot back before it goes on.
template <typename Construct>
void displayio_construct_in_display_slot(Construct construct) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        displayio_release_display_slot();
        nlr_jump(nlr.ret_val);
    }
    construct();
    nlr_pop();
}
// Gives a bus slot back that a constructor took and could not finish.
void displayio_release_display_bus(primary_display_bus_t* bus);

// True when obj is the bus slot's record and the slot is occupied.
bool displayio_bus_slot_holds(qx_obj_t obj);
// The bus slot's record when obj is it and holds a bus of type; else the
// de-initialised error.
void* displayio_live_bus(qx_obj_t obj, const qx_obj_type_t* type);
// Python's send(): begins a transaction, running background work while the
// bus is busy; Ctrl-C raises.
void displayio_wait_for_bus(bool (*begin_transaction)(qx_obj_t bus), qx_obj_t bus);
// True when obj is the display slot's record holding a display of type.
bool displayio_display_slot_holds(qx_obj_t obj, const qx_obj_type_t* type);
// True when the primary display's bus runs over the given busio object, so
// a board singleton it uses must survive the end of the program.
bool displayio_primary_bus_uses(const void* busio_object);

void common_hal_displayio_release_displays();
void common_hal_displayio_deinit_display(qx_obj_t display);
qx_obj_t common_hal_displayio_get_primary_display();
void common_hal_displayio_set_primary_display(qx_obj_t display);
void common_hal_displayio_auto_primary_display();

// End of a program: everything but the primary display and its bus is released.
void reset_displays();
// The background hook: refreshes what is due.
void displayio_background();
// The collector hook.
void displayio_gc_collect();
