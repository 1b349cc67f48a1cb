// OnDiskGif over any bytes as its file (a BytesIO), from the Python face
// through the decoder kit: the header and the file's summary read, then a
// few frames played (past the last, playback starts over) into a Bitmap of
// RGB565 colours or, when the input's last byte is odd, palette indexes.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET("import io, gifio\n"
                    "def run(b):\n"
                    "    g = gifio.OnDiskGif(io.BytesIO(b), use_palette=bool(b) and b[-1] & 1 == 1)\n"
                    "    g.width, g.height, g.frame_count, g.duration, g.min_delay, g.max_delay\n"
                    "    for _ in range(6):\n"
                    "        g.next_frame()\n"
                    "    g.deinit()\n",
                    false)
