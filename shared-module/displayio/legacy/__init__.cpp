/*
 * The display and bus slots and their life across programs (__init__.h).
 * At the end of a program only the primary display and the bus it uses
 * survive; a heap busio object under that bus moves into the bus record,
 * since the heap goes away. Everything that outlives the program must then
 * reach nothing in the heap: the surviving display drops its root group.
 */
#include "shared-module/displayio/legacy/__init__.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/busdisplay/BusDisplay.h"
#include "shared-bindings/epaperdisplay/EPaperDisplay.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/framebufferio/FramebufferDisplay.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/translate/translate.h"

// Static slots, so a display or bus can outlive the heap. The type in base tells which member of a
// slot is in use and must be checked before touching any of them.
constinit primary_display_t displays[1];
constinit primary_display_bus_t display_buses[1];
// Either -1 for no primary display or 0, the index of the only slot.
int8_t primary_display_number = -1;

namespace {

// A slot never used has a null type from static initialization, and a released one has NoneType;
// both can be taken.
bool slot_free(const qx_obj_base_t& base) {
    return base.type == nullptr || base.type == &qx_type_NoneType;
}

// Hands out a zeroed slot, or null when it is occupied. The slot still counts as free until the
// constructor sets a real type, so a constructor that raises before doing so leaves nothing to
// release.
template <class T>
T* take(T* slot) {
    if (!slot_free(slot->base)) {
        return nullptr;
    }
    std::memset(static_cast<void*>(slot), 0, sizeof(*slot));
    slot->base.type = &qx_type_NoneType;
    return slot;
}

// Turns the null of an occupied slot into a RuntimeError with the given message.
template <class T>
T* or_raise(T* slot, qx_rom_error_text_t taken) {
    if (slot == nullptr) {
        qx_raise_RuntimeError(taken);
    }
    return slot;
}

}  // namespace

// Runs the release that fits the slot's type, then makes sure the slot reads as free and is no
// longer primary. On a free slot no release runs, so repeated calls are harmless. The bus is left
// to the caller.
void displayio_release_display_slot() {
    primary_display_t& d = displays[0];
    if (d.base.type == &busdisplay_busdisplay_type) {
        release_busdisplay(&d.busdisplay);
    } else if (d.base.type == &epaperdisplay_epaperdisplay_type) {
        release_epaperdisplay(&d.epaperdisplay);
    } else if (d.base.type == &framebufferio_framebufferdisplay_type) {
        release_framebufferdisplay(&d.framebufferdisplay);
    }
    if (!slot_free(d.base)) {
        d.base.type = &qx_type_NoneType;
    }
    if (primary_display_number == 0) {
        primary_display_number = -1;
    }
}

namespace {

// A Sharp framebuffer sits in the bus slot as well, although a framebuffer display sees it as its
// framebuffer.
void release_bus_slot() {
    primary_display_bus_t& b = display_buses[0];
    if (b.base.type == &fourwire_fourwire_type) {
        common_hal_fourwire_fourwire_deinit(&b.fourwire);
    } else if (b.base.type == &i2cdisplaybus_i2cdisplaybus_type) {
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(&b.i2cdisplaybus);
    } else if (b.base.type == &sharpdisplay_framebuffer_type) {
        common_hal_sharpdisplay_framebuffer_deinit(&b.sharpdisplay);
    }
    if (!slot_free(b.base)) {
        b.base.type = &qx_type_NoneType;
    }
}

// The bus object the display in the slot talks through, or null.
qx_obj_t display_bus_object() {
    const primary_display_t& d = displays[0];
    if (d.base.type == &busdisplay_busdisplay_type) {
        return d.busdisplay.bus.bus;
    }
    if (d.base.type == &epaperdisplay_epaperdisplay_type) {
        return d.epaperdisplay.epaper.bus.bus;
    }
    // For this kind the framebuffer takes the bus's place, so a framebuffer held in the bus slot
    // counts as a bus in use.
    if (d.base.type == &framebufferio_framebufferdisplay_type) {
        return d.framebufferdisplay.framebuffer;
    }
    return QX_OBJ_NULL;
}

// Compares addresses: a display on a bus or framebuffer stored anywhere else gives false, and so
// does an empty display slot.
bool display_uses_bus_slot() {
    return !slot_free(displays[0].base) && QX_OBJ_TO_PTR(display_bus_object()) == &display_buses[0];
}

// A surviving bus moves its heap busio object into its own record.
void keep_bus() {
    primary_display_bus_t& b = display_buses[0];
    if (b.base.type == &fourwire_fourwire_type) {
        fourwire_fourwire_reset(&b.fourwire);
    } else if (b.base.type == &i2cdisplaybus_i2cdisplaybus_type) {
        i2cdisplaybus_i2cdisplaybus_reset(&b.i2cdisplaybus);
    } else if (b.base.type == &sharpdisplay_framebuffer_type) {
        common_hal_sharpdisplay_framebuffer_reset(&b.sharpdisplay);
    } else {
        // Nothing survives here, which includes the case where the bus was released just before; a
        // null type also becomes NoneType.
        b.base.type = &qx_type_NoneType;
    }
}

}  // namespace

primary_display_t* allocate_display() {
    return take(&displays[0]);
}

primary_display_t* allocate_display_or_raise() {
    return or_raise(allocate_display(), QX_ERROR_TEXT("Too many displays"));
}

primary_display_bus_t* allocate_display_bus() {
    return take(&display_buses[0]);
}

primary_display_bus_t* allocate_display_bus_or_raise() {
    return or_raise(allocate_display_bus(), QX_ERROR_TEXT("Too many display buses; deinit() unused displays"));
}

// Only the type changes, freeing the slot. No deinit runs, so whatever the bus holds must be dealt
// with by the caller.
void displayio_release_display_bus(primary_display_bus_t* bus) {
    bus->base.type = &qx_type_NoneType;
}

bool displayio_bus_slot_holds(qx_obj_t obj) {
    return QX_OBJ_TO_PTR(obj) == &display_buses[0] && !slot_free(display_buses[0].base);
}

// An object keeps its address after being released, while the slot's type changes. Checking both
// the address and the type therefore catches stale references before the pointer is used as a bus.
void* displayio_live_bus(qx_obj_t obj, const qx_obj_type_t* type) {
    if (!displayio_bus_slot_holds(obj) || !qx_obj_is_type(obj, type)) {
        raise_deinited_error();
    }
    return QX_OBJ_TO_PTR(obj);
}

// Returns only once begin_transaction has succeeded, so the caller then owns the transaction and
// has to end it. Between attempts, background work goes on and pending exceptions are raised,
// which lets an interrupt break an otherwise endless wait.
void displayio_wait_for_bus(bool (*begin_transaction)(qx_obj_t bus), qx_obj_t bus) {
    while (!begin_transaction(bus)) {
        background_callback_run_all();
        qx_handle_pending(QX_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

bool displayio_display_slot_holds(qx_obj_t obj, const qx_obj_type_t* type) {
    return QX_OBJ_TO_PTR(obj) == &displays[0] && displays[0].base.type == type;
}

// True only for the busio object beneath the primary display's bus, the combination that
// reset_displays keeps. A bus without a display, or under one that is not primary, gives false.
bool displayio_primary_bus_uses(const void* busio_object) {
    if (primary_display_number != 0 || !display_uses_bus_slot()) {
        return false;
    }
    const primary_display_bus_t& b = display_buses[0];
    if (b.base.type == &fourwire_fourwire_type) {
        return b.fourwire.bus == busio_object;
    }
    if (b.base.type == &sharpdisplay_framebuffer_type) {
        return b.sharpdisplay.bus == busio_object;
    }
    return b.base.type == &i2cdisplaybus_i2cdisplaybus_type && b.i2cdisplaybus.bus == busio_object;
}

void common_hal_displayio_release_displays() {
    // The display goes first, while the bus it talks through still exists.
    displayio_release_display_slot();
    release_bus_slot();
    supervisor_stop_terminal();
}

void common_hal_displayio_deinit_display(qx_obj_t display) {
    // Another object, or a display already released, is ignored without an error.
    if (QX_OBJ_TO_PTR(display) != &displays[0] || slot_free(displays[0].base)) {
        return;
    }
    // Both answers are read before the release, which clears the slot's type and the primary
    // number they depend on.
    bool own_bus = display_uses_bus_slot();
    bool primary = primary_display_number == 0;
    displayio_release_display_slot();
    if (own_bus) {
        release_bus_slot();
    }
    if (primary) {
        supervisor_stop_terminal();
    }
}

qx_obj_t common_hal_displayio_get_primary_display() {
    if (primary_display_number == 0 && !slot_free(displays[0].base)) {
        return &displays[0];
    }
    return qx_const_none;
}

void common_hal_displayio_set_primary_display(qx_obj_t display) {
    if (display == qx_const_none) {
        primary_display_number = -1;
        return;
    }
    // The cast lets an instance of a subclass count as the display it wraps. An empty slot is
    // ruled out first, since there is no display type to cast to, so with no display only None is
    // accepted.
    bool is_slot = !slot_free(displays[0].base) &&
                   QX_OBJ_TO_PTR(qx_obj_cast_to_native_base(display, displays[0].base.type)) == &displays[0];
    if (!is_slot) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("%q must be of type %q or %q, not %q"), QX_QSTR_Display,
                                QX_QSTR_AnyDisplay, QX_QSTR_None,
                                static_cast<qstr>(qx_obj_get_type(display)->name));
    }
    primary_display_number = 0;
}

// Makes an existing display primary only when none is set; with an empty slot the number stays -1.
void common_hal_displayio_auto_primary_display() {
    if (primary_display_number == -1 && !slot_free(displays[0].base)) {
        primary_display_number = 0;
    }
}

// Ends a program in three steps: release what does not survive, settle the bus, then reset the
// display. If there is no primary display, both slots are emptied, and the later steps find no
// live type to act on.
void reset_displays() {
    bool keep = primary_display_number == 0 && !slot_free(displays[0].base);
    if (!keep) {
        common_hal_displayio_release_displays();
    } else if (!display_uses_bus_slot()) {
        release_bus_slot();
    }
    keep_bus();
    primary_display_t& d = displays[0];
    if (d.base.type == &busdisplay_busdisplay_type) {
        reset_busdisplay(&d.busdisplay);
    } else if (d.base.type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_reset(&d.epaperdisplay);
    } else if (d.base.type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_reset(&d.framebufferdisplay);
    }
}

void displayio_background() {
    // Refreshing steps aside when an interrupt or a reload is pending, so that drawing does not
    // delay it.
    if (qx_hal_is_interrupted() || autoreload_ready()) {
        return;
    }
    primary_display_t& d = displays[0];
    if (d.base.type == &busdisplay_busdisplay_type) {
        busdisplay_busdisplay_background(&d.busdisplay);
    } else if (d.base.type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_background(&d.epaperdisplay);
    } else if (d.base.type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_background(&d.framebufferdisplay);
    }
}

// The slots are static storage, not heap objects, so heap objects reachable only through them have
// to be reported during a collection. Each live type reports its own pointers, and a free slot
// reports none. A new kind of display or bus needs a branch here, or its heap objects could be
// freed while in use.
void displayio_gc_collect() {
    supervisor_splash_collect_ptrs();
    // A bus reaches its busio object even with no display on it yet.
    primary_display_bus_t& b = display_buses[0];
    if (b.base.type == &fourwire_fourwire_type) {
        common_hal_fourwire_fourwire_collect_ptrs(&b.fourwire);
    } else if (b.base.type == &i2cdisplaybus_i2cdisplaybus_type) {
        common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(&b.i2cdisplaybus);
    } else if (b.base.type == &sharpdisplay_framebuffer_type) {
        common_hal_sharpdisplay_framebuffer_collect_ptrs(&b.sharpdisplay);
    }
    primary_display_t& d = displays[0];
    if (d.base.type == &busdisplay_busdisplay_type) {
        busdisplay_busdisplay_collect_ptrs(&d.busdisplay);
    } else if (d.base.type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_collect_ptrs(&d.epaperdisplay);
    } else if (d.base.type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_collect_ptrs(&d.framebufferdisplay);
    }
}
