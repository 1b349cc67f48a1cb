/*
 * The JPEG kit's stand-in on the simulated board, over the host's
 * libjpeg-turbo.
 *
 * jd_prepare walks the markers itself through the caller's input function:
 * application and comment segments are skipped, the tables, the frame header
 * and the scan header are kept in the caller's pool (the only state between
 * the two calls), and libjpeg checks them from there. jd_decomp feeds libjpeg
 * those kept bytes first and then the rest of the stream, reads one MCU row
 * of RGB565 scanlines at a time and hands it out MCU by MCU, as the board's
 * kit does.
 *
 * Both callbacks may leave by a non-local jump (a Python exception). libjpeg's
 * own memory then stays with the decode in flight, which the next call
 * destroys; a static pointer keeps it reachable until then.
 */
#include <setjmp.h>
#include <stdio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "tjpgd.h"

namespace {

constexpr size_t input_chunk = 4096;

struct error_mgr_t {
    jpeg_error_mgr pub;
    jmp_buf escape;
    JRESULT code;  // what a libjpeg error means for the caller
};

struct decode_t {
    jpeg_decompress_struct cinfo;
    error_mgr_t err;
    jpeg_source_mgr src;
    JDEC* jd;
    bool header_fed;
    uint8_t input[input_chunk];
    std::vector<uint16_t> band;
    std::vector<uint16_t> block;
};

std::unique_ptr<decode_t> in_flight;

[[noreturn]] void error_exit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<error_mgr_t*>(cinfo->err);
    longjmp(err->escape, 1);
}

void no_message(j_common_ptr) {}

void init_errors(error_mgr_t* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = error_exit;
    err->pub.output_message = no_message;
    err->code = JDR_FMT1;
}

// ---- the marker walk of jd_prepare ----

// A segment the kit keeps (tables and headers) or refuses (other frame kinds).
enum class segment_t { keep, skip, scan, refuse, broken };

segment_t classify(uint8_t marker) {
    switch (marker) {
        case 0xC0:  // baseline and extended sequential frames
        case 0xC1:
        case 0xC4:  // Huffman tables
        case 0xDB:  // quantisation tables
        case 0xDD:  // restart interval
            return segment_t::keep;
        case 0xDA:
            return segment_t::scan;
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCC:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            return segment_t::refuse;
        default:
            break;
    }
    if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker < 0xC0) {
        return segment_t::broken;
    }
    return segment_t::skip;
}

bool read_exact(JDEC* jd, uint8_t* buf, size_t len) {
    return jd->infunc(jd, buf, len) == len;
}

JRESULT keep_bytes(JDEC* jd, const uint8_t* head, size_t payload) {
    if (jd->header_len + 4 + payload > jd->sz_pool) {
        return JDR_MEM1;
    }
    uint8_t* at = jd->pool + jd->header_len;
    memcpy(at, head, 4);
    if (!read_exact(jd, at + 4, payload)) {
        return JDR_INP;
    }
    jd->header_len += 4 + payload;
    return JDR_OK;
}

JRESULT walk_markers(JDEC* jd) {
    uint8_t soi[2];
    if (!read_exact(jd, soi, 2)) {
        return JDR_INP;
    }
    if (soi[0] != 0xFF || soi[1] != 0xD8) {
        return JDR_FMT1;
    }
    memcpy(jd->pool, soi, 2);
    jd->header_len = 2;
    for (;;) {
        uint8_t head[4];
        if (!read_exact(jd, head, 4)) {
            return JDR_INP;
        }
        size_t length = size_t{head[2]} << 8 | head[3];
        if (head[0] != 0xFF || length < 2) {
            return JDR_FMT1;
        }
        size_t payload = length - 2;
        switch (classify(head[1])) {
            case segment_t::broken:
                return JDR_FMT1;
            case segment_t::refuse:
                return JDR_FMT3;
            case segment_t::skip:
                if (jd->infunc(jd, nullptr, payload) != payload) {
                    return JDR_INP;
                }
                break;
            case segment_t::keep:
            case segment_t::scan: {
                JRESULT r = keep_bytes(jd, head, payload);
                if (r != JDR_OK || head[1] == 0xDA) {
                    return r;
                }
                break;
            }
        }
    }
}

// libjpeg reads the kept headers from the pool; only what this kit decodes passes.
JRESULT check_headers(JDEC* jd) {
    jpeg_decompress_struct cinfo;
    error_mgr_t err;
    init_errors(&err);
    cinfo.err = &err.pub;
    jpeg_create_decompress(&cinfo);
    JRESULT result = JDR_FMT1;
    if (setjmp(err.escape) == 0) {
        jpeg_mem_src(&cinfo, jd->pool, jd->header_len);
        jpeg_read_header(&cinfo, TRUE);
        bool channels = cinfo.num_components == 1 || cinfo.num_components == 3;
        result = !channels ? JDR_FMT3 : cinfo.image_width == 0 || cinfo.image_height == 0 ? JDR_FMT1 : JDR_OK;
        if (result == JDR_OK && (cinfo.image_width > UINT16_MAX || cinfo.image_height > UINT16_MAX)) {
            result = JDR_FMT2;
        }
        jd->width = static_cast<uint16_t>(cinfo.image_width);
        jd->height = static_cast<uint16_t>(cinfo.image_height);
    }
    jpeg_destroy_decompress(&cinfo);
    return result;
}

// ---- the source manager of jd_decomp ----

decode_t* owner(j_decompress_ptr cinfo) {
    return static_cast<decode_t*>(cinfo->client_data);
}

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
    decode_t* d = owner(cinfo);
    if (!d->header_fed) {
        d->header_fed = true;
        d->src.next_input_byte = d->jd->pool;
        d->src.bytes_in_buffer = d->jd->header_len;
        return TRUE;
    }
    size_t n = d->jd->infunc(d->jd, d->input, sizeof d->input);
    if (n == 0) {
        d->err.code = JDR_INP;
        longjmp(d->err.escape, 1);
    }
    d->src.next_input_byte = d->input;
    d->src.bytes_in_buffer = n;
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    decode_t* d = owner(cinfo);
    while (count > 0) {
        if (d->src.bytes_in_buffer == 0) {
            fill_input_buffer(cinfo);
        }
        size_t n = std::min<size_t>(static_cast<size_t>(count), d->src.bytes_in_buffer);
        d->src.next_input_byte += n;
        d->src.bytes_in_buffer -= n;
        count -= static_cast<long>(n);
    }
}

void term_source(j_decompress_ptr) {}

void end_in_flight() {
    if (in_flight) {
        jpeg_destroy_decompress(&in_flight->cinfo);
        in_flight.reset();
    }
}

decode_t* begin_decode(JDEC* jd) {
    end_in_flight();
    in_flight = std::make_unique<decode_t>();
    decode_t* d = in_flight.get();
    d->jd = jd;
    d->header_fed = false;
    init_errors(&d->err);
    d->cinfo.err = &d->err.pub;
    jpeg_create_decompress(&d->cinfo);
    d->cinfo.client_data = d;
    d->src = {nullptr, 0, init_source, fill_input_buffer, skip_input_data, jpeg_resync_to_restart, term_source};
    d->cinfo.src = &d->src;
    return d;
}

// One band of MCU rows: blocks from left to right. False when the caller stopped.
bool hand_out_band(decode_t* d, jd_output_fn outfunc, unsigned top, unsigned rows, unsigned mcu_w) {
    unsigned width = d->cinfo.output_width;
    for (unsigned left = 0; left < width; left += mcu_w) {
        unsigned w = std::min(mcu_w, width - left);
        for (unsigned r = 0; r < rows; ++r) {
            memcpy(&d->block[r * w], &d->band[r * width + left], w * sizeof(uint16_t));
        }
        JRECT rect = {static_cast<uint16_t>(left), static_cast<uint16_t>(left + w - 1), static_cast<uint16_t>(top),
                      static_cast<uint16_t>(top + rows - 1)};
        if (outfunc(d->jd, d->block.data(), &rect) == 0) {
            return false;
        }
    }
    return true;
}

JRESULT run_decode(decode_t* d, jd_output_fn outfunc, uint8_t scale) {
    jpeg_decompress_struct* cinfo = &d->cinfo;
    jpeg_read_header(cinfo, TRUE);
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1u << scale;
    cinfo->out_color_space = JCS_RGB565;
    cinfo->dither_mode = JDITHER_NONE;
    jpeg_start_decompress(cinfo);
    unsigned mcu_w = std::max(1u, static_cast<unsigned>(8 * cinfo->max_h_samp_factor) >> scale);
    unsigned mcu_h = std::max(1u, static_cast<unsigned>(8 * cinfo->max_v_samp_factor) >> scale);
    unsigned width = cinfo->output_width;
    d->band.assign(size_t{mcu_h} * width, 0);
    d->block.assign(size_t{mcu_h} * mcu_w, 0);
    while (cinfo->output_scanline < cinfo->output_height) {
        unsigned top = cinfo->output_scanline;
        unsigned rows = std::min(mcu_h, cinfo->output_height - top);
        for (unsigned r = 0; r < rows;) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(&d->band[r * width]);
            r += jpeg_read_scanlines(cinfo, &row, 1);
        }
        if (!hand_out_band(d, outfunc, top, rows, mcu_w)) {
            return JDR_INTR;
        }
    }
    return JDR_OK;
}

}  // namespace

extern "C" JRESULT jd_prepare(JDEC* jd, jd_input_fn infunc, void* pool, size_t sz_pool, void* device) {
    if (jd == nullptr || infunc == nullptr || pool == nullptr || sz_pool < 2) {
        return JDR_PAR;
    }
    end_in_flight();
    *jd = {0, 0, infunc, device, static_cast<uint8_t*>(pool), sz_pool, 0};
    JRESULT r = walk_markers(jd);
    if (r == JDR_OK) {
        r = check_headers(jd);
    }
    if (r != JDR_OK) {
        jd->header_len = 0;
    }
    return r;
}

extern "C" JRESULT jd_decomp(JDEC* jd, jd_output_fn outfunc, uint8_t scale) {
    if (jd == nullptr || outfunc == nullptr || scale > 3 || jd->header_len == 0) {
        return JDR_PAR;
    }
    decode_t* d = begin_decode(jd);
    JRESULT result;
    if (setjmp(d->err.escape) == 0) {
        result = run_decode(d, outfunc, scale);
    } else {
        result = d->err.code;
    }
    end_in_flight();
    return result;
}
