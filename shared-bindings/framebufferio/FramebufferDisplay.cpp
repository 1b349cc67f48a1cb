/*
 * framebufferio.FramebufferDisplay's Python face. The object is the display
 * slot's record; every member but deinit first checks that it is still the
 * live FramebufferDisplay there.
 */
#include "shared-bindings/framebufferio/FramebufferDisplay.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/displayio/display_args.h"
#include "shared-bindings/sharpdisplay/SharpMemoryFramebuffer.h"
#include "shared-module/displayio/legacy/__init__.h"
#include "supervisor/shared/translate/translate.h"

namespace {

using self_t = framebufferio_framebufferdisplay_obj_t;

// Accepts instances of Python subclasses by going to their native base. The null test must come
// before the slot is asked. An object of the wrong type is reported in the same way as a released
// display, with the de-initialised error.
self_t* live(qx_obj_t self_in) {
    qx_obj_t n = qx_obj_cast_to_native_base(self_in, &framebufferio_framebufferdisplay_type);
    if (n == QX_OBJ_NULL || !displayio_display_slot_holds(n, &framebufferio_framebufferdisplay_type)) {
        raise_deinited_error();
    }
    return static_cast<self_t*>(QX_OBJ_TO_PTR(n));
}

qx_obj_t framebufferdisplay_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_framebuffer, ARG_rotation, ARG_auto_refresh };
    // Only framebuffer may be positional. auto_refresh defaults to true, so a display made without
    // it refreshes by itself.
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_framebuffer, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_rotation, QX_ARG_KW_ONLY | QX_ARG_INT, qx_arg_default_int(0)},
        {QX_QSTR_auto_refresh, QX_ARG_KW_ONLY | QX_ARG_BOOL, qx_arg_default_bool(true)},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed_args, args);
    qx_obj_t framebuffer = args[ARG_framebuffer].u_obj;
    // An instance of a Python subclass of the Sharp framebuffer is replaced by its native object,
    // so the protocol lookup and the display below work on that. Any other object gives
    // QX_OBJ_NULL here and is kept as it was passed.
    qx_obj_t native = qx_obj_cast_to_native_base(framebuffer, &sharpdisplay_framebuffer_type);
    if (native != QX_OBJ_NULL) {
        framebuffer = native;
    }
    // This and the protocol lookup can raise, so both stand before the slot is taken. The lookup's
    // result is dropped because only its check is wanted here.
    displayio_check_rotation_arg(args[ARG_rotation].u_int);
    (void)qx_proto_get_or_throw(QX_QSTR_protocol_framebuffer, framebuffer);
    // The object returned to Python is this record inside the slot, so its type is set by hand in
    // the next statement.
    self_t* self = &allocate_display_or_raise()->framebufferdisplay;
    self->base.type = &framebufferio_framebufferdisplay_type;
    // Drops whole turns, so 450 becomes 90. The angle itself was checked above.
    int rotation = static_cast<int>(args[ARG_rotation].u_int % 360);
    // The lambda captures by reference, and everything it uses is a local of this function that is
    // still alive during the call.
    displayio_construct_in_display_slot([&] {
        common_hal_framebufferio_framebufferdisplay_construct(self, framebuffer, rotation,
                                                              args[ARG_auto_refresh].u_bool);
    });
    return self;
}

qx_obj_t framebufferdisplay_refresh(size_t n_args, const qx_obj_t* pos_args, qx_map_t* kw_args) {
    uint32_t target;
    uint32_t maximum_ms;
    // Fills target and maximum_ms from the call's arguments before live looks at the display, so a
    // bad argument is reported first even on a released one.
    displayio_refresh_args(n_args, pos_args, kw_args, &target, &maximum_ms);
    // The result goes back to the program as a bool, unlike EPaperDisplay's refresh, which raises
    // when it is refused.
    return qx_obj_new_bool(common_hal_framebufferio_framebufferdisplay_refresh(live(pos_args[0]), target, maximum_ms));
}
QX_DEFINE_CONST_FUN_OBJ_KW(framebufferdisplay_refresh_obj, 1, framebufferdisplay_refresh);

qx_obj_t framebufferdisplay_fill_row(qx_obj_t self_in, qx_obj_t y_in, qx_obj_t buffer_in) {
    // The shared routine works on the display's core, so only the liveness check is done here; the
    // row number and buffer are passed on unconverted.
    return displayio_fill_row(&live(self_in)->core, y_in, buffer_in, true);
}
QX_DEFINE_CONST_FUN_OBJ_3(framebufferdisplay_fill_row_obj, framebufferdisplay_fill_row);

qx_obj_t framebuffer_of(self_t* self) {
    return self->framebuffer;
}

// The conversion argument is empty because framebuffer_of already returns a Python object.
DISPLAYIO_READ_ONLY_PROPERTY(framebufferdisplay_framebuffer, , framebuffer_of);

// Only refresh, fill_row and framebuffer are defined here. The displayio_ entries are shared
// objects, so a change to one of them reaches the other display types that list it, such as
// EPaperDisplay with width, height and rotation.
const qx_rom_map_elem_t framebufferdisplay_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&displayio_display_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_show), QX_ROM_PTR(&displayio_show_removed_obj)},
    {QX_ROM_QSTR(QX_QSTR_refresh), QX_ROM_PTR(&framebufferdisplay_refresh_obj)},
    {QX_ROM_QSTR(QX_QSTR_fill_row), QX_ROM_PTR(&framebufferdisplay_fill_row_obj)},
    {QX_ROM_QSTR(QX_QSTR_auto_refresh), QX_ROM_PTR(&displayio_display_auto_refresh_obj)},
    {QX_ROM_QSTR(QX_QSTR_brightness), QX_ROM_PTR(&displayio_display_brightness_obj)},
    {QX_ROM_QSTR(QX_QSTR_width), QX_ROM_PTR(&displayio_display_width_obj)},
    {QX_ROM_QSTR(QX_QSTR_height), QX_ROM_PTR(&displayio_display_height_obj)},
    {QX_ROM_QSTR(QX_QSTR_rotation), QX_ROM_PTR(&displayio_display_rotation_obj)},
    {QX_ROM_QSTR(QX_QSTR_framebuffer), QX_ROM_PTR(&framebufferdisplay_framebuffer_obj)},
    {QX_ROM_QSTR(QX_QSTR_root_group), QX_ROM_PTR(&displayio_display_root_group_obj)},
};
QX_DEFINE_CONST_DICT(framebufferdisplay_locals_dict, framebufferdisplay_locals_table);

}  // namespace

// The accessor flag is set because the table holds properties as well as methods.
QX_DEFINE_CONST_OBJ_TYPE(framebufferio_framebufferdisplay_type, QX_QSTR_FramebufferDisplay,
                         QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS, QX_SLOT(make_new, framebufferdisplay_make_new),
                         QX_SLOT(locals_dict, &framebufferdisplay_locals_dict));
