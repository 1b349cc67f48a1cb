// OnDiskGif over any bytes as its file, through the decoder kit: the header
// and the file's summary read, then up to a few frames played (past the last,
// playback starts over) into a Bitmap of RGB565 colours or, when the input's
// last byte is odd, into palette indexes; then deinit.
#include "py/obj.h"
#include "py/objstr.h"
#include "py/runtime_call.h"
#include "shared-bindings/gifio/__init__.h"
#include "shared-module/gifio/OnDiskGif.h"
#include "tests/fuzz/support.h"

namespace {

qx_obj_t glue_open = QX_OBJ_NULL;
constexpr int frames_played = 6;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tn_fuzz_start();
    glue_open = tn_fuzz_glue("import io\ndef run(b):\n    return io.BytesIO(b)\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool use_palette = size > 0 && (data[size - 1] & 1) != 0;
    tn_fuzz_run([&] {
        qx_obj_t file = qx_call_function_1(glue_open, qx_obj_new_bytes(data, size));
        auto* gif = qx_obj_malloc<gifio_ondiskgif_t>(&gifio_ondiskgif_type);
        common_hal_gifio_ondiskgif_construct(gif, file, use_palette);
        for (int i = 0; i < frames_played; i++) {
            common_hal_gifio_ondiskgif_next_frame(gif);
        }
        common_hal_gifio_ondiskgif_deinit(gif);
    });
    return 0;
}
