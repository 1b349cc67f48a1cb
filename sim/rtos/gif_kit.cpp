/*
 * The animated-GIF decoder kit on the simulated board, over giflib. giflib
 * keeps its decoder on the host's heap, which the kit's record cannot own
 * across calls (nothing ever closes a record), so every call opens a
 * decoder, replays the screen header that GIF_init copied into the record,
 * continues in the file at the call's own offset and closes the decoder
 * again. giflib reads exactly what it parses, so the file position after a
 * frame is the next record's. A callback that raises leaves its decoder
 * behind in the record; the next call frees it.
 *
 * A line wider than the line buffer is decoded in pieces: the first piece
 * into the buffer (and delivered), the rest into a scratch block (dropped).
 * After the last frame playback starts again at the first.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "gif_kit.h"

namespace {

struct feed_t {
    GIFIMAGE* gif;
    bool replay;       // serve the header copy first
    bool record;       // copy what is read into the header copy
    int32_t replayed;  // header bytes served so far
    int32_t pos;       // the file offset the next read takes
    bool positioned;
};

int32_t read_file(feed_t* f, uint8_t* buf, int32_t len) {
    GIFIMAGE* gif = f->gif;
    if (!f->positioned) {
        if (gif->pfnSeek(&gif->GIFFile, f->pos) != f->pos) {
            return 0;
        }
        f->positioned = true;
    }
    int32_t done = 0;
    while (done < len) {
        int32_t got = gif->pfnRead(&gif->GIFFile, buf + done, len - done);
        if (got <= 0) {
            break;
        }
        done += got;
    }
    f->pos += done;
    return done;
}

int feed_input(GifFileType* g, GifByteType* buf, int len) {
    auto* f = static_cast<feed_t*>(g->UserData);
    GIFKITSTATE& kit = f->gif->kit;
    int32_t done = 0;
    if (f->replay) {
        done = std::min<int32_t>(len, kit.header_len - f->replayed);
        std::memcpy(buf, kit.header + f->replayed, static_cast<size_t>(done));
        f->replayed += done;
    }
    int32_t got = read_file(f, buf + done, len - done);
    if (f->record) {
        int32_t room = static_cast<int32_t>(sizeof(kit.header)) - kit.header_len;
        int32_t n = std::min(got, room);
        std::memcpy(kit.header + kit.header_len, buf + done, static_cast<size_t>(n));
        kit.header_len += n;
    }
    return done + got;
}

void close_decoder(GIFIMAGE* gif) {
    if (gif->kit.decoder != nullptr) {
        int err = 0;
        DGifCloseFile(static_cast<GifFileType*>(gif->kit.decoder), &err);
        gif->kit.decoder = nullptr;
    }
}

// A decoder that has read the screen header, fed by f.
GifFileType* open_decoder(GIFIMAGE* gif, feed_t* f) {
    close_decoder(gif);
    int err = 0;
    GifFileType* g = DGifOpen(f, feed_input, &err);
    gif->kit.decoder = g;
    return g;
}

struct frame_control_t {
    int delay_ms;
    int transparent;  // NO_TRANSPARENT_COLOR when none
    int disposal;
};

// Reads one extension; a graphic control block sets the next frame's control.
bool read_extension(GifFileType* g, frame_control_t* control) {
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(g, &code, &ext) != GIF_OK) {
        return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        *control = {gcb.DelayTime * 10, gcb.TransparentColor, gcb.DisposalMode};
    }
    while (ext != nullptr) {
        if (DGifGetExtensionNext(g, &ext) != GIF_OK) {
            return false;
        }
    }
    return true;
}

enum class record_t { image, end, broken };

// Reads the records up to the next image descriptor, with its graphic control.
record_t next_image(GifFileType* g, frame_control_t* control) {
    *control = {0, NO_TRANSPARENT_COLOR, 0};
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) {
            return record_t::end;
        }
        if (type != EXTENSION_RECORD_TYPE) {
            return type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(g) == GIF_OK ? record_t::image
                                                                                    : record_t::broken;
        }
        if (!read_extension(g, control)) {
            return record_t::broken;
        }
    }
}

// Skips the image data giflib has not consumed (a frame with no pixels).
bool skip_image_data(GifFileType* g) {
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(g, &code_size, &block) != GIF_OK) {
        return false;
    }
    while (block != nullptr) {
        if (DGifGetCodeNext(g, &block) != GIF_OK) {
            return false;
        }
    }
    return true;
}

// The row that the i-th stored line of an interlaced frame of height h belongs to.
int interlaced_row(int i, int h) {
    static constexpr int start[] = {0, 4, 2, 1};
    static constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; pass++) {
        int n = h > start[pass] ? (h - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (i < n) {
            return start[pass] + i * step[pass];
        }
        i -= n;
    }
    return i;
}

void load_palette(GIFIMAGE* gif, const ColorMapObject* map) {
    GIFKITSTATE& kit = gif->kit;
    std::memset(kit.palette24, 0, sizeof(kit.palette24));
    std::memset(kit.palette565, 0, sizeof(kit.palette565));
    int n = map == nullptr ? 0 : std::min(map->ColorCount, 256);
    for (int i = 0; i < n; i++) {
        const GifColorType& c = map->Colors[i];
        kit.palette24[3 * i] = c.Red;
        kit.palette24[3 * i + 1] = c.Green;
        kit.palette24[3 * i + 2] = c.Blue;
        auto rgb565 = static_cast<uint16_t>((c.Red >> 3) << 11 | (c.Green >> 2) << 5 | c.Blue >> 3);
        kit.palette565[i] = kit.palette_type == GIF_PALETTE_RGB565_BE ? __builtin_bswap16(rgb565) : rgb565;
    }
}

// One line of `width` pixels: the first `keep` into the line buffer, the rest dropped.
bool decode_line(GifFileType* g, uint8_t* line, int keep, int width) {
    if (keep > 0 && DGifGetLine(g, line, keep) != GIF_OK) {
        return false;
    }
    uint8_t scratch[256];
    for (int done = keep; done < width;) {
        int n = std::min<int>(width - done, sizeof(scratch));
        if (DGifGetLine(g, scratch, n) != GIF_OK) {
            return false;
        }
        done += n;
    }
    return true;
}

bool draw_frame(GIFIMAGE* gif, GifFileType* g, const frame_control_t& control, void* user) {
    const GifImageDesc& d = g->Image;
    load_palette(gif, d.ColorMap != nullptr ? d.ColorMap : g->SColorMap);
    GIFDRAW draw{};
    draw.iX = d.Left;
    draw.iY = d.Top;
    draw.iWidth = std::min(d.Width, gif->kit.line_buffer_size);
    draw.iHeight = d.Height;
    draw.pUser = user;
    draw.pPixels = gif->ucLineBuf;
    draw.pPalette = gif->kit.palette565;
    draw.pPalette24 = gif->kit.palette24;
    draw.ucHasTransparency = control.transparent != NO_TRANSPARENT_COLOR;
    draw.ucTransparent = static_cast<uint8_t>(draw.ucHasTransparency ? control.transparent : 0);
    draw.ucDisposalMethod = static_cast<uint8_t>(control.disposal);
    draw.ucBackground = static_cast<uint8_t>(g->SBackGroundColor);
    draw.ucIsGlobalPalette = d.ColorMap == nullptr;
    if (d.Width == 0 || d.Height == 0) {
        return skip_image_data(g);
    }
    for (int i = 0; i < d.Height; i++) {
        if (!decode_line(g, gif->ucLineBuf, draw.iWidth, d.Width)) {
            return false;
        }
        draw.y = d.Interlace ? interlaced_row(i, d.Height) : i;
        if (draw.iWidth > 0 && gif->pfnDraw != nullptr) {
            gif->pfnDraw(&draw);
        }
    }
    return true;
}

int fail(GIFIMAGE* gif, int error) {
    close_decoder(gif);
    gif->iError = error;
    return -1;
}

}  // namespace

extern "C" void GIF_begin(GIFIMAGE* gif, int palette_type) {
    std::memset(gif, 0, sizeof(*gif));
    gif->kit.palette_type = palette_type;
}

extern "C" int GIF_init(GIFIMAGE* gif, uint8_t* line_buffer, int line_buffer_size) {
    GIFKITSTATE& kit = gif->kit;
    kit.header_len = 0;
    gif->ucLineBuf = line_buffer;
    kit.line_buffer_size = line_buffer == nullptr ? 0 : std::max(line_buffer_size, 0);
    feed_t f{gif, false, true, 0, 0, false};
    GifFileType* g = open_decoder(gif, &f);
    if (g == nullptr) {
        gif->iError = GIF_INVALID_FILE;
        return 0;
    }
    gif->iCanvasWidth = g->SWidth;
    gif->iCanvasHeight = g->SHeight;
    kit.first_frame = f.pos;
    kit.next_frame = f.pos;
    close_decoder(gif);
    gif->iError = GIF_SUCCESS;
    return 1;
}

extern "C" int GIF_getInfo(GIFIMAGE* gif, GIFINFO* info) {
    *info = {};
    feed_t f{gif, true, false, 0, gif->kit.first_frame, false};
    GifFileType* g = open_decoder(gif, &f);
    if (g == nullptr) {
        return 0;
    }
    frame_control_t control;
    while (next_image(g, &control) == record_t::image) {
        int delay = control.delay_ms;
        info->iMinDelay = info->iFrameCount == 0 ? delay : std::min(info->iMinDelay, delay);
        info->iMaxDelay = std::max(info->iMaxDelay, delay);
        info->iDuration += delay;
        info->iFrameCount++;
        if (!skip_image_data(g)) {
            break;
        }
    }
    close_decoder(gif);
    return 1;
}

extern "C" int GIF_playFrame(GIFIMAGE* gif, int* delay, void* user) {
    feed_t f{gif, true, false, 0, gif->kit.next_frame, false};
    GifFileType* g = open_decoder(gif, &f);
    if (g == nullptr) {
        return fail(gif, GIF_INVALID_FILE);
    }
    frame_control_t control;
    record_t next = next_image(g, &control);
    if (next == record_t::end) {
        f.pos = gif->kit.first_frame;
        f.positioned = false;
        next = next_image(g, &control);
    }
    if (next == record_t::image) {
        *delay = control.delay_ms;
        if (draw_frame(gif, g, control, user)) {
            gif->kit.next_frame = f.pos;
            close_decoder(gif);
            return 1;
        }
    }
    // A broken frame: the next call starts over at the first.
    gif->kit.next_frame = gif->kit.first_frame;
    return fail(gif, GIF_DECODE_ERROR);
}
