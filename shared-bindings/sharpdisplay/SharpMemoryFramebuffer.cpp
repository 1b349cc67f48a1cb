/*
 * sharpdisplay.SharpMemoryFramebuffer's Python face and its framebuffer
 * protocol record. The object is the display bus slot's record; its frame
 * memory is readable as a buffer, never writable (the address bytes and
 * trailers in it are the wire format).
 */
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"

#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objdeps.h"
#include "py/runtime.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/legacy/__init__.h"

namespace {

using self_t = sharpdisplay_framebuffer_obj_t;

// Exposes a memory display both to Python and to the framebuffer code. Python reaches it through
// the constructor, deinit and a read-only buffer; display code reaches it through the protocol
// record, whose small adapters turn the generic object into the native struct and forward the
// call. Both routes work on the same record, taken from a display bus slot.
self_t* native(qx_obj_t obj) {
    return static_cast<self_t*>(QX_OBJ_TO_PTR(obj));
}

void get_bufinfo(qx_obj_t obj, qx_buffer_info_t* bufinfo) {
    common_hal_sharpdisplay_framebuffer_get_bufinfo(native(obj), bufinfo);
}

void swapbuffers(qx_obj_t obj, uint8_t* dirty_row_bitmask) {
    sharpdisplay_framebuffer_swapbuffers(native(obj), dirty_row_bitmask);
}

void deinit(qx_obj_t obj) {
    common_hal_sharpdisplay_framebuffer_deinit(native(obj));
}

int get_width(qx_obj_t obj) {
    return native(obj)->width;
}

int get_height(qx_obj_t obj) {
    return native(obj)->height;
}

// A JDI panel takes 4 bits per pixel, the other kind 1 bit.
int get_color_depth(qx_obj_t obj) {
    return native(obj)->jdi_display ? 4 : 1;
}

// Pixel data starts two bytes into the frame memory, and the row stride leads from there to later
// rows: with a stride of 20, row 3 starts at 2 + 3 * 20 = 62.
int get_first_pixel_offset(qx_obj_t) {
    return 2;
}

// Must stay the opposite of the colour case in get_color_depth: 1-bit pixels are grayscale, 4-bit
// pixels are colour.
bool get_grayscale(qx_obj_t obj) {
    return !native(obj)->jdi_display;
}

bool yes(qx_obj_t) {
    return true;
}

int get_row_stride(qx_obj_t obj) {
    return static_cast<int>(sharpdisplay_framebuffer_row_stride(native(obj)));
}

qx_obj_t sharpdisplay_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_spi_bus, ARG_chip_select, ARG_width, ARG_height, ARG_baudrate, ARG_jdi_display };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_spi_bus, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_chip_select, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_width, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_height, QX_ARG_REQUIRED | QX_ARG_INT, {}},
        {QX_QSTR_baudrate, QX_ARG_INT, qx_arg_default_int(2000000)},
        {QX_QSTR_jdi_display, QX_ARG_BOOL, qx_arg_default_bool(false)},
    };
    qx_arg_val_t args[6];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 6, allowed_args, args);
    const mcu_pin_obj_t* chip_select = validate_obj_is_free_pin(args[ARG_chip_select].u_obj, QX_QSTR_chip_select);
    busio_spi_obj_t* spi = validate_obj_is_spi_bus(args[ARG_spi_bus].u_obj, QX_QSTR_spi_bus);
    // Rows are addressed by one byte: 1 to 255 on the wire.
    auto width = static_cast<uint16_t>(qx_arg_validate_int_range(args[ARG_width].u_int, 1, 32767, QX_QSTR_width));
    auto height = static_cast<uint16_t>(qx_arg_validate_int_range(args[ARG_height].u_int, 1, 255, QX_QSTR_height));
    auto baudrate = static_cast<uint32_t>(qx_arg_validate_int_min(args[ARG_baudrate].u_int, 1, QX_QSTR_baudrate));
    // The slot is taken only after the argument checks have passed, so a bad argument raises
    // without using one up.
    self_t* self = &allocate_display_bus_or_raise()->sharpdisplay;
    self->base.type = &sharpdisplay_framebuffer_type;
    nlr_buf_t nlr;
    // The record comes from a bus slot, not from a heap allocation made here, so a failed
    // construct has to be cleaned up by hand. nlr_push first returns 0; a raise inside construct
    // lands here again with a non-zero result, the record is deinitialised and the same exception
    // continues.
    if (nlr_push(&nlr) != 0) {
        common_hal_sharpdisplay_framebuffer_deinit(self);
        nlr_jump(nlr.ret_val);
    }
    common_hal_sharpdisplay_framebuffer_construct(self, spi, chip_select, baudrate, width, height,
                                                  args[ARG_jdi_display].u_bool);
    // The handler lives in this stack frame, so it must be unlinked before the function returns.
    nlr_pop();
    return self;
}

qx_obj_t sharpdisplay_deinit(qx_obj_t self_in) {
    // A Python reference can outlast the display's hold on its slot. Deinit acts only while the
    // slot still holds this object; otherwise the call quietly returns None.
    if (displayio_bus_slot_holds(self_in)) {
        common_hal_sharpdisplay_framebuffer_deinit(native(self_in));
    }
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(sharpdisplay_deinit_obj, sharpdisplay_deinit);

int sharpdisplay_get_buffer(qx_obj_t self_in, qx_buffer_info_t* bufinfo, qx_uint_t flags) {
    // A return of 1 refuses the request. The type is read from the record itself, so a stale
    // reference to a record that has since changed type is refused too.
    if ((flags & QX_BUFFER_WRITE) != 0 || !qx_obj_is_type(self_in, &sharpdisplay_framebuffer_type)) {
        return 1;
    }
    common_hal_sharpdisplay_framebuffer_get_bufinfo(native(self_in), bufinfo);
    return 0;
}

const qx_rom_map_elem_t sharpdisplay_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&sharpdisplay_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&sharpdisplay_deinit_obj)},
};
QX_DEFINE_CONST_DICT(sharpdisplay_locals_dict, sharpdisplay_locals_table);

}  // namespace

// Entries are matched by position, so their order must follow framebuffer_p_t. Swapping two with
// the same signature, such as get_width and get_height, would still compile. A nullptr marks an
// operation this framebuffer does not supply.
constinit const framebuffer_p_t sharpdisplay_framebuffer_proto = {
    QX_QSTR_protocol_framebuffer,
    get_bufinfo,
    swapbuffers,
    deinit,
    get_width,
    get_height,
    nullptr,
    get_color_depth,
    get_first_pixel_offset,
    get_grayscale,
    nullptr,
    yes,
    yes,
    nullptr,
    get_row_stride,
    nullptr,
    nullptr,
};

QX_DEFINE_CONST_OBJ_TYPE(sharpdisplay_framebuffer_type, QX_QSTR_SharpMemoryFramebuffer, 0,
                         QX_SLOT(make_new, sharpdisplay_make_new), QX_SLOT(buffer, sharpdisplay_get_buffer),
                         QX_SLOT(protocol, &sharpdisplay_framebuffer_proto),
                         QX_SLOT(locals_dict, &sharpdisplay_locals_dict));
