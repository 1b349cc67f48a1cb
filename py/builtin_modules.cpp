/*
 * The two registries of built-in modules, looked up linearly by interned
 * name. A module joins by adding its entry to its table, in the order the
 * firmware fixes; modules this build does not have are simply absent.
 */
#include "extmod/modasyncio.h"
#include "ports/zephyr-tn/bindings/zephyr_input/__init__.h"
#include "extmod/modules.h"
#include "extmod/ulab/ulab.h"
#include "py/callsdeps.h"
#include "py/modfuture.h"
#include "py/objarray.h"
#include "py/objmodule.h"
#include "py/objnamedtuple.h"
#include "py/objstringio.h"
#include "shared-bindings/_bleio/__init__.h"
#include "shared-bindings/_pixelmap/__init__.h"
#include "shared-bindings/analogio/__init__.h"
#include "shared-bindings/async_spi/__init__.h"
#include "shared-bindings/bitbangio/__init__.h"
#include "shared-bindings/bitmapfilter/__init__.h"
#include "shared-bindings/bitmaptools/__init__.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/brindlex_bus_device/__init__.h"
#include "shared-bindings/brindlex_pixelbuf/__init__.h"
#include "shared-bindings/busdisplay/__init__.h"
#include "shared-bindings/busio/__init__.h"
#include "shared-bindings/codeop/__init__.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/epaperdisplay/__init__.h"
#include "shared-bindings/fontio/__init__.h"
#include "shared-bindings/fourwire/__init__.h"
#include "shared-bindings/framebufferio/__init__.h"
#include "shared-bindings/getpass/__init__.h"
#include "shared-bindings/gifio/__init__.h"
#include "shared-bindings/glintra_write/__init__.h"
#include "shared-bindings/i2cdisplaybus/__init__.h"
#include "shared-bindings/jpegio/__init__.h"
#include "shared-bindings/keypad/__init__.h"
#include "shared-bindings/keypad_demux/DemuxKeyMatrix.h"
#include "shared-bindings/locale/__init__.h"
#include "shared-bindings/lvfontio/__init__.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/nvm/__init__.h"
#include "shared-bindings/os/__init__.h"
#include "shared-bindings/pwmio/__init__.h"
#include "shared-bindings/rotaryio/IncrementalEncoder.h"
#include "shared-bindings/sdcardio/__init__.h"
#include "shared-bindings/sharpdisplay/__init__.h"
#include "shared-bindings/storage/__init__.h"
#include "shared-bindings/supervisor/__init__.h"
#include "shared-bindings/terminalio/__init__.h"
#include "shared-bindings/tilepalettemapper/__init__.h"
#include "shared-bindings/time/__init__.h"
#include "shared-bindings/traceback/__init__.h"
#include "shared-bindings/touchio/TouchIn.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "shared-bindings/usb_hid/__init__.h"
#include "shared-bindings/vectorio/__init__.h"
#include "shared-bindings/warnings/__init__.h"
#include "shared-bindings/watchdog/__init__.h"
#include "shared-module/aesio/__init__.h"
#include "shared-module/atexit/__init__.h"
#include "shared-module/msgpack/__init__.h"

// Names are spelled out: the interned-string generator finds them in the text.
#define QX_MODULE_ENTRY(qst, module) {QX_ROM_QSTR(qst), QX_ROM_PTR(&module)}

// Two constant tables pair an interned module name with the address of its module object, and each
// is wrapped in a map through which the name is looked up. A row is the whole registration, and no
// code here adds one at run time. The two tables share no name, so a module belongs to one map or
// the other. The rows below are not sorted: the brindlex_ names precede aesio, and the names with
// a leading underscore follow zlib, so a search that relied on sorted keys could miss entries.
// Each ulab submodule has its own row beside ulab.
static const qx_rom_map_elem_t qx_builtin_module_table[] = {
    QX_MODULE_ENTRY(QX_QSTR_brindlex_bus_device, brindlex_bus_device_module),
    QX_MODULE_ENTRY(QX_QSTR_brindlex_pixelbuf, brindlex_pixelbuf_module),
    QX_MODULE_ENTRY(QX_QSTR_aesio, qx_module_aesio),
    QX_MODULE_ENTRY(QX_QSTR_analogio, analogio_module),
    QX_MODULE_ENTRY(QX_QSTR_async_spi, async_spi_module),
    QX_MODULE_ENTRY(QX_QSTR_atexit, qx_module_atexit),
    QX_MODULE_ENTRY(QX_QSTR_bitbangio, bitbangio_module),
    QX_MODULE_ENTRY(QX_QSTR_bitmapfilter, bitmapfilter_module),
    QX_MODULE_ENTRY(QX_QSTR_bitmaptools, bitmaptools_module),
    QX_MODULE_ENTRY(QX_QSTR_board, board_module),
    QX_MODULE_ENTRY(QX_QSTR_builtins, qx_module_builtins),
    QX_MODULE_ENTRY(QX_QSTR_busdisplay, busdisplay_module),
    QX_MODULE_ENTRY(QX_QSTR_busio, busio_module),
    QX_MODULE_ENTRY(QX_QSTR_codeop, qx_module_codeop),
    QX_MODULE_ENTRY(QX_QSTR_digitalio, digitalio_module),
    QX_MODULE_ENTRY(QX_QSTR_displayio, displayio_module),
    QX_MODULE_ENTRY(QX_QSTR_epaperdisplay, epaperdisplay_module),
    QX_MODULE_ENTRY(QX_QSTR_fontio, fontio_module),
    QX_MODULE_ENTRY(QX_QSTR_fourwire, fourwire_module),
    QX_MODULE_ENTRY(QX_QSTR_framebufferio, framebufferio_module),
    QX_MODULE_ENTRY(QX_QSTR_gc, qx_module_gc),
    QX_MODULE_ENTRY(QX_QSTR_getpass, qx_module_getpass),
    QX_MODULE_ENTRY(QX_QSTR_gifio, gifio_module),
    QX_MODULE_ENTRY(QX_QSTR_glintra_write, glintra_write_module),
    QX_MODULE_ENTRY(QX_QSTR_hashlib, qx_module_hashlib),
    QX_MODULE_ENTRY(QX_QSTR_i2cdisplaybus, i2cdisplaybus_module),
    QX_MODULE_ENTRY(QX_QSTR_jpegio, jpegio_module),
    QX_MODULE_ENTRY(QX_QSTR_keypad, keypad_module),
    QX_MODULE_ENTRY(QX_QSTR_keypad_demux, keypad_demux_module),
    QX_MODULE_ENTRY(QX_QSTR_locale, qx_module_locale),
    QX_MODULE_ENTRY(QX_QSTR_lvfontio, lvfontio_module),
    QX_MODULE_ENTRY(QX_QSTR_math, qx_module_math),
    QX_MODULE_ENTRY(QX_QSTR_microcontroller, microcontroller_module),
    QX_MODULE_ENTRY(QX_QSTR_msgpack, qx_module_msgpack),
    QX_MODULE_ENTRY(QX_QSTR_nvm, nvm_module),
    QX_MODULE_ENTRY(QX_QSTR_ombrelang, qx_module_ombrelang),
    QX_MODULE_ENTRY(QX_QSTR_os, os_module),
    QX_MODULE_ENTRY(QX_QSTR_pwmio, pwmio_module),
    QX_MODULE_ENTRY(QX_QSTR_rainbowio, qx_module_rainbowio),
    QX_MODULE_ENTRY(QX_QSTR_random, qx_module_random),
    QX_MODULE_ENTRY(QX_QSTR_rotaryio, rotaryio_module),
    QX_MODULE_ENTRY(QX_QSTR_sdcardio, sdcardio_module),
    QX_MODULE_ENTRY(QX_QSTR_sharpdisplay, sharpdisplay_module),
    QX_MODULE_ENTRY(QX_QSTR_storage, storage_module),
    QX_MODULE_ENTRY(QX_QSTR_struct, qx_module_struct),
    QX_MODULE_ENTRY(QX_QSTR_supervisor, supervisor_module),
    QX_MODULE_ENTRY(QX_QSTR_sys, qx_module_sys),
    QX_MODULE_ENTRY(QX_QSTR_terminalio, terminalio_module),
    QX_MODULE_ENTRY(QX_QSTR_tilepalettemapper, tilepalettemapper_module),
    QX_MODULE_ENTRY(QX_QSTR_time, qx_module_time),
    QX_MODULE_ENTRY(QX_QSTR_touchio, touchio_module),
    QX_MODULE_ENTRY(QX_QSTR_traceback, qx_module_traceback),
    QX_MODULE_ENTRY(QX_QSTR_ulab, ulab_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_numpy, ulab_numpy_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_numpy_dot_fft, ulab_numpy_fft_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_numpy_dot_linalg, ulab_numpy_linalg_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_scipy, ulab_scipy_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_scipy_dot_linalg, ulab_scipy_linalg_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_scipy_dot_optimize, ulab_scipy_optimize_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_scipy_dot_signal, ulab_scipy_signal_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_scipy_dot_special, ulab_scipy_special_module),
    QX_MODULE_ENTRY(QX_QSTR_ulab_dot_utils, ulab_utils_module),
    QX_MODULE_ENTRY(QX_QSTR_usb_cdc, usb_cdc_module),
    QX_MODULE_ENTRY(QX_QSTR_usb_hid, usb_hid_module),
    QX_MODULE_ENTRY(QX_QSTR_vectorio, vectorio_module),
    QX_MODULE_ENTRY(QX_QSTR_warnings, qx_module_warnings),
    QX_MODULE_ENTRY(QX_QSTR_watchdog, watchdog_module),
    QX_MODULE_ENTRY(QX_QSTR_zephyr_input, zephyr_input_module),
    QX_MODULE_ENTRY(QX_QSTR_zlib, qx_module_zlib),
    QX_MODULE_ENTRY(QX_QSTR__asyncio, qx_module_asyncio),
    QX_MODULE_ENTRY(QX_QSTR__bleio, bleio_module),
    QX_MODULE_ENTRY(QX_QSTR__pixelmap, pixelmap_module),
    QX_MODULE_ENTRY(QX_QSTR___future__, qx_module___future__),
    QX_MODULE_ENTRY(QX_QSTR___main__, qx_module___main__),
};
// The map is built from the array itself with no count written here, so adding or removing a row
// needs no second edit. constinit makes the build fail if the map cannot be initialised at compile
// time, so it is ready before any constructor of a global object runs, whichever source file that
// object is in. It does not make the map read-only; the separate const does that. Because of that
// const, the map is visible to other files only if an extern declaration of it has been seen
// first.
constinit const qx_map_t qx_builtin_module_map = qx_const_map(qx_builtin_module_table);

// The container and stream modules keep their tables beside their types.
QX_DEFINE_CONST_MODULE(qx_module_array, qx_module_array_globals);
// The first argument is the name that the table below takes the address of, and the second is the
// globals table for that module. The two must stay paired: swapping the globals of collections and
// io would still leave both names importable, but each with the other's contents.
QX_DEFINE_CONST_MODULE(qx_module_collections, qx_module_collections_globals);
// Defining the module object does not make it importable by itself. The name io is found only
// because the QX_QSTR_io row below points at this object; without that row the definition would
// stay but the lookup would fail.
QX_DEFINE_CONST_MODULE(qx_module_io, qx_module_io_globals);

// These rows have the same form as those of the first table, but they go into a separate map, so a
// search of one map does not see the rows of the other. For example, json is found only through
// this one and math only through the first. Moving a row therefore changes which lookups find the
// module, and copying it would put the same name in both. The key decides the name that is
// matched, whatever the C++ object is called.
static const qx_rom_map_elem_t qx_builtin_extensible_module_table[] = {
    QX_MODULE_ENTRY(QX_QSTR_array, qx_module_array),
    QX_MODULE_ENTRY(QX_QSTR_binascii, qx_module_binascii),
    QX_MODULE_ENTRY(QX_QSTR_collections, qx_module_collections),
    QX_MODULE_ENTRY(QX_QSTR_errno, qx_module_errno),
    QX_MODULE_ENTRY(QX_QSTR_io, qx_module_io),
    QX_MODULE_ENTRY(QX_QSTR_json, qx_module_json),
    QX_MODULE_ENTRY(QX_QSTR_re, qx_module_re),
    QX_MODULE_ENTRY(QX_QSTR_select, qx_module_select),
};
// This is built at compile time in the same way as the first map, and takes its size from the
// eight rows above. The table is static, so other files cannot name it and have to go through this
// map. The array must stay a real array at this point: a plain pointer to its first row would no
// longer carry the number of rows.
constinit const qx_map_t qx_builtin_extensible_module_map = qx_const_map(qx_builtin_extensible_module_table);
