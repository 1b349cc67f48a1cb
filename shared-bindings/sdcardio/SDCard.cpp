/*
 * sdcardio.SDCard's Python face. Every method but deinit refuses a
 * de-initialised card; a block operation that fails raises OSError with its
 * errno. The FAT layer calls the native block operations directly.
 */
#include "shared-bindings/sdcardio/SDCard.h"

#include "py/argcheck.h"
#include "py/objdeps.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/checked_self.h"

namespace {

// Binds the card's native operations to Python methods. Construction checks its arguments,
// allocates an object with a finaliser and passes it to the native constructor. Reads and writes
// share one path, transfer, and differ only in the buffer access they ask for and the native
// operation they pass in. Self goes through live before the native call, so a deinitialised card
// raises before its state is used.
sdcardio_sdcard_obj_t* live(qx_obj_t self_in) {
    return checked_self<sdcardio_sdcard_obj_t, common_hal_sdcardio_sdcard_deinited>(self_in);
}

// Native operations report failure as a negative errno, so the sign is flipped for Python: -5
// raises OSError with errno 5. Zero passes through silently.
void raise_on_error(int result) {
    if (result < 0) {
        qx_raise_OSError(-result);
    }
}

qx_obj_t sdcard_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t* all_args) {
    enum { ARG_spi, ARG_cs, ARG_baudrate };
    static const qx_arg_t allowed_args[] = {
        {QX_QSTR_spi, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_cs, QX_ARG_OBJ, {QX_ROM_NONE}},
        {QX_QSTR_baudrate, QX_ARG_INT, qx_arg_default_int(8000000)},
    };
    qx_arg_val_t args[3];
    qx_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed_args, args);
    busio_spi_obj_t* spi = validate_obj_is_spi_bus(args[ARG_spi].u_obj, QX_QSTR_spi);
    // The lower bound of 1 keeps zero and negative rates out, so the later cast to unsigned cannot
    // wrap a negative value.
    qx_int_t baudrate = qx_arg_validate_int_min(args[ARG_baudrate].u_int, 1, QX_QSTR_baudrate);
    auto* self = qx_obj_malloc_with_finaliser<sdcardio_sdcard_obj_t>(type);
    // The finaliser can run on this object even when the native constructor raises, so the fields
    // get empty values first and deinit never meets uninitialised memory.
    self->bus = nullptr;
    self->own_cs = false;
    self->cs = qx_const_none;
    common_hal_sdcardio_sdcard_construct(self, spi, args[ARG_cs].u_obj, static_cast<uint32_t>(baudrate));
    return self;
}

qx_obj_t sdcard_count(qx_obj_t self_in) {
    return qx_obj_new_int_from_uint(common_hal_sdcardio_sdcard_get_blockcount(live(self_in)));
}
QX_DEFINE_CONST_FUN_OBJ_1(sdcard_count_obj, sdcard_count);

// Does not go through live, so a second deinit, or the finaliser running after an explicit one, is
// not refused here.
qx_obj_t sdcard_deinit(qx_obj_t self_in) {
    common_hal_sdcardio_sdcard_deinit(static_cast<sdcardio_sdcard_obj_t*>(QX_OBJ_TO_PTR(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(sdcard_deinit_obj, sdcard_deinit);

uint32_t start_block_of(qx_obj_t block) {
    qx_int_t n = qx_obj_get_int(block);
    // The check comes before the cast, which would otherwise turn -1 into 4294967295.
    return static_cast<uint32_t>(qx_arg_validate_int_min(n, 0, QX_QSTR_start_block));
}

using block_op = int (*)(sdcardio_sdcard_obj_t*, uint32_t, qx_buffer_info_t*);

// readblocks and writeblocks: a live card, a start block, a buffer of whole blocks.
qx_obj_t transfer(qx_obj_t self_in, qx_obj_t start_block, qx_obj_t buf_in, qx_uint_t access, block_op op) {
    sdcardio_sdcard_obj_t* self = live(self_in);
    uint32_t start = start_block_of(start_block);
    qx_buffer_info_t buf;
    qx_get_buffer_raise(buf_in, &buf, access);
    raise_on_error(op(self, start, &buf));
    return qx_const_none;
}

// Reading the card fills the caller's buffer, hence write access: a read-only object such as bytes
// is refused before the card is touched.
qx_obj_t sdcard_readblocks(qx_obj_t self_in, qx_obj_t start_block, qx_obj_t buf) {
    return transfer(self_in, start_block, buf, QX_BUFFER_WRITE, common_hal_sdcardio_sdcard_readblocks);
}
QX_DEFINE_CONST_FUN_OBJ_3(sdcard_readblocks_obj, sdcard_readblocks);

qx_obj_t sdcard_writeblocks(qx_obj_t self_in, qx_obj_t start_block, qx_obj_t buf) {
    return transfer(self_in, start_block, buf, QX_BUFFER_READ, common_hal_sdcardio_sdcard_writeblocks);
}
QX_DEFINE_CONST_FUN_OBJ_3(sdcard_writeblocks_obj, sdcard_writeblocks);

qx_obj_t sdcard_sync(qx_obj_t self_in) {
    raise_on_error(common_hal_sdcardio_sdcard_sync(live(self_in)));
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(sdcard_sync_obj, sdcard_sync);

// __del__ shares deinit's function object, which is how the garbage collector releases a card that
// was dropped without deinit.
const qx_rom_map_elem_t sdcard_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR_count), QX_ROM_PTR(&sdcard_count_obj)},
    {QX_ROM_QSTR(QX_QSTR_deinit), QX_ROM_PTR(&sdcard_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR___del__), QX_ROM_PTR(&sdcard_deinit_obj)},
    {QX_ROM_QSTR(QX_QSTR_readblocks), QX_ROM_PTR(&sdcard_readblocks_obj)},
    {QX_ROM_QSTR(QX_QSTR_sync), QX_ROM_PTR(&sdcard_sync_obj)},
    {QX_ROM_QSTR(QX_QSTR_writeblocks), QX_ROM_PTR(&sdcard_writeblocks_obj)},
};
QX_DEFINE_CONST_DICT(sdcard_locals_dict, sdcard_locals_table);

}  // namespace

QX_DEFINE_CONST_OBJ_TYPE(sdcardio_sdcard_type, QX_QSTR_SDCard, 0, QX_SLOT(make_new, sdcard_make_new),
                         QX_SLOT(locals_dict, &sdcard_locals_dict));
