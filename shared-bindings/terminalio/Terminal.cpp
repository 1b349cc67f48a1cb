/*
 * terminalio.Terminal: a write-only text stream onto tile grids. Its only
 * ioctl is the poll for writability, which a running terminal always has.
 */
#include "py/argcheck.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/fontio/__init__.h"
#include "shared-bindings/terminalio/__init__.h"
#include "shared-module/lvfontio/OnDiskFont.h"
#include "shared-module/terminalio/Terminal.h"
#include "supervisor/shared/translate/translate.h"

namespace {

// Exposes a terminal object to Python by checking the constructor's arguments and leaving storage,
// drawing and cursor tracking to the common_hal_terminalio_terminal functions. Text takes a
// roundabout path: the write entry in the locals table is the generic stream method, which reaches
// terminal_write through terminal_stream_p. The cursor properties read straight from the native
// object. The helpers that cast objects check nothing themselves, so grid arguments have to be
// validated before they are converted.
constexpr qx_uint_t poll_writable = 4;

terminalio_terminal_obj_t* native(qx_obj_t self_in) {
    return static_cast<terminalio_terminal_obj_t*>(QX_OBJ_TO_PTR(self_in));
}

// None becomes null, which stands for "no such grid". The cast itself is unchecked, so callers
// pass only an object whose type has already been validated.
displayio_tilegrid_t* grid_or_null(qx_obj_t grid) {
    return grid == qx_const_none ? nullptr : static_cast<displayio_tilegrid_t*>(QX_OBJ_TO_PTR(grid));
}

qx_obj_t terminal_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_scroll_area, ARG_font, ARG_status_bar };
    static constexpr qx_arg_t allowed[] = {
        {QX_QSTR_scroll_area, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_font, QX_ARG_REQUIRED | QX_ARG_OBJ, {}},
        {QX_QSTR_status_bar, QX_ARG_KW_ONLY | QX_ARG_OBJ, {QX_ROM_NONE}},
    };
    qx_arg_val_t args[QX_ARRAY_SIZE(allowed)];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, QX_ARRAY_SIZE(allowed), allowed, args);
    qx_obj_t scroll_obj = qx_arg_validate_type(args[ARG_scroll_area].u_obj, &displayio_tilegrid_type,
                                               QX_QSTR_scroll_area);
    qx_obj_t status_obj = qx_arg_validate_type_or_none(args[ARG_status_bar].u_obj, &displayio_tilegrid_type,
                                                       QX_QSTR_status_bar);
    qx_obj_t font = args[ARG_font].u_obj;
    // Two font types are accepted, so the single-type validator used for the grids does not fit;
    // other types end in a TypeError.
    if (!qx_obj_is_type(font, &fontio_builtinfont_type) && !qx_obj_is_type(font, &lvfontio_ondiskfont_type)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("unsupported %q type"), QX_QSTR_font);
    }
    displayio_tilegrid_t* scroll_area = grid_or_null(scroll_obj);
    // The area is counted in tiles: a 1 by 1 grid gives 1 and is refused, while 2 by 1 gives 2 and
    // passes. The brace conversion makes the product a qx_int_t whatever width the grid fields
    // have.
    qx_arg_validate_int_min(qx_int_t{scroll_area->width_in_tiles} * scroll_area->height_in_tiles, 2,
                            QX_QSTR_scroll_area_area);
    // Allocation follows the checks, so a refused argument leaves no unconstructed Terminal
    // behind.
    auto* self = qx_obj_malloc<terminalio_terminal_obj_t>(type);
    common_hal_terminalio_terminal_construct(self, scroll_area, font, grid_or_null(status_obj));
    return self;
}

qx_uint_t terminal_write(qx_obj_t self_in, const void* buf, qx_uint_t size, int*) {
    return common_hal_terminalio_terminal_write(native(self_in), static_cast<const uint8_t*>(buf), size);
}

qx_uint_t terminal_ioctl(qx_obj_t self_in, qx_uint_t request, uintptr_t arg, int* errcode) {
    if (request != QX_STREAM_POLL) {
        *errcode = QX_EINVAL;
        return QX_STREAM_ERROR;
    }
    // The terminal is asked only when the caller's mask includes writability: a mask of 5 yields 4
    // once ready, a mask of 1 yields 0 without asking.
    bool writable = (arg & poll_writable) != 0 && common_hal_terminalio_terminal_ready_to_tx(native(self_in));
    return writable ? poll_writable : 0;
}

// The reader is a template argument, so each property gets its own plain one-argument function
// without a handwritten copy.
template <uint16_t (*read)(const terminalio_terminal_obj_t*)>
qx_obj_t cursor_get(qx_obj_t self_in) {
    return QX_OBJ_NEW_SMALL_INT(read(native(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(terminal_cursor_x_get_obj, cursor_get<common_hal_terminalio_terminal_get_cursor_x>);
// None in the setter place makes the property read-only.
QX_DEFINE_CONST_PROPERTY(terminal_cursor_x_obj, QX_ROM_PTR(&terminal_cursor_x_get_obj), QX_ROM_NONE);
QX_DEFINE_CONST_FUN_OBJ_1(terminal_cursor_y_get_obj, cursor_get<common_hal_terminalio_terminal_get_cursor_y>);
QX_DEFINE_CONST_PROPERTY(terminal_cursor_y_obj, QX_ROM_PTR(&terminal_cursor_y_get_obj), QX_ROM_NONE);

const qx_rom_map_elem_t terminal_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_write), QX_ROM_PTR(&qx_stream_write_obj)},
    {QX_ROM_QSTR(QX_QSTR_cursor_x), QX_ROM_PTR(&terminal_cursor_x_obj)},
    {QX_ROM_QSTR(QX_QSTR_cursor_y), QX_ROM_PTR(&terminal_cursor_y_obj)},
};
QX_DEFINE_CONST_DICT(terminal_locals_dict, terminal_locals_table);

// The read slot is null, which matches the locals table offering write but no read methods.
constinit const qx_stream_p_t terminal_stream_p = {0, nullptr, terminal_write, terminal_ioctl, 1, 0, 0, 0};

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(terminalio_terminal_type, QX_QSTR_Terminal,
                         QX_TYPE_FLAG_ITER_IS_STREAM | QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS,
                         QX_SLOT(make_new, terminal_make_new), QX_SLOT_ITER_ITERNEXT(qx_stream_unbuffered_iter),
                         QX_SLOT(protocol, &terminal_stream_p),
                         QX_SLOT(locals_dict, &terminal_locals_dict));
