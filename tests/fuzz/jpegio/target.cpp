// A JPEG through the decoder kit's seam: the first byte picks the source
// (a buffer or a stream, which skips through the file input), the scale and
// a crop; the rest is the file, opened and decoded into a 32 x 24 bitmap.
#include "py/obj.h"
#include "py/objstr.h"
#include "py/runtime_call.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/jpegio/__init__.h"
#include "shared-module/jpegio/JpegDecoder.h"
#include "tests/fuzz/support.h"

namespace {

qx_obj_t glue_stream = QX_OBJ_NULL;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    glue_stream = tn_fuzz_glue("import io\ndef run(b):\n    return io.BytesIO(b)\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    uint8_t how = data[0];
    tn_fuzz_run([&] {
        qx_obj_t file = qx_obj_new_bytes(data + 1, size - 1);
        auto* d = qx_obj_malloc_with_finaliser<jpegio_jpegdecoder_obj_t>(&jpegio_jpegdecoder_type);
        common_hal_jpegio_jpegdecoder_construct(d, true);
        if (how & 0x80) {
            common_hal_jpegio_jpegdecoder_set_source_file(d, qx_call_function_1(glue_stream, file));
        } else {
            common_hal_jpegio_jpegdecoder_set_source_buffer(d, file);
        }
        auto* bitmap = qx_obj_malloc<displayio_bitmap_t>(&displayio_bitmap_type);
        common_hal_displayio_bitmap_construct(bitmap, 32, 24, 16);
        int16_t x1 = static_cast<int16_t>((how >> 2) & 7);
        bitmaptools_rect_t lim = {x1, static_cast<int16_t>((how >> 5) & 3), 32, static_cast<int16_t>(24 - (how & 0x40 ? 16 : 0))};
        common_hal_jpegio_jpegdecoder_decode_into(d, bitmap, how & 3, 1, 2, lim, 0, true, 0, (how & 0x10) == 0);
    });
    return 0;
}
