// OnDiskBitmap over any bytes as its file: the headers read, then a corner of
// the image read pixel by pixel forwards and backwards (as a mirrored tile
// grid reads it), the far corner, and deinit.
#include <algorithm>

#include "py/obj.h"
#include "py/objstr.h"
#include "py/runtime_call.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/legacy/OnDiskBitmap.h"
#include "tests/fuzz/support.h"

namespace {

qx_obj_t glue_open = QX_OBJ_NULL;

void read_pixels(displayio_ondiskbitmap_t* odb) {
    int w = std::min<int>(odb->width, 48);
    int h = std::min<int>(odb->height, 8);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            common_hal_displayio_ondiskbitmap_get_pixel(odb, static_cast<int16_t>(x), static_cast<int16_t>(y));
        }
        for (int x = w; x-- > 0;) {
            common_hal_displayio_ondiskbitmap_get_pixel(odb, static_cast<int16_t>(x), static_cast<int16_t>(y));
        }
    }
    common_hal_displayio_ondiskbitmap_get_pixel(odb, static_cast<int16_t>(odb->width - 1),
                                                static_cast<int16_t>(odb->height - 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    glue_open = tn_fuzz_glue("import io\ndef run(b):\n    return io.BytesIO(b)\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tn_fuzz_run([&] {
        qx_obj_t file = qx_call_function_1(glue_open, qx_obj_new_bytes(data, size));
        auto* odb = qx_obj_malloc<displayio_ondiskbitmap_t>(&displayio_ondiskbitmap_type);
        common_hal_displayio_ondiskbitmap_construct(odb, file);
        read_pixels(odb);
        common_hal_displayio_ondiskbitmap_deinit(odb);
    });
    return 0;
}
