/*
 * The platform's small JPEG decoder kit, as the firmware calls it: a header
 * pass that finds the image size, then a decode that hands the picture out
 * in small rectangular blocks, top to bottom, as RGB565 pixels packed row
 * after row (each pixel one uint16_t in processor order). The kit works in
 * the caller's memory pool and allocates nothing the caller must free.
 *
 * The decoder record lives inside the caller's object; the fields after
 * `height` are the kit's own and are not read by its callers.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    JDR_OK = 0,    // succeeded
    JDR_INTR = 1,  // the output function stopped the decode
    JDR_INP = 2,   // the input ended early or failed
    JDR_MEM1 = 3,  // the pool is too small for the image's tables
    JDR_MEM2 = 4,  // the stream buffer is too small
    JDR_PAR = 5,   // a parameter was wrong
    JDR_FMT1 = 6,  // broken data
    JDR_FMT2 = 7,  // a valid format this kit does not decode
    JDR_FMT3 = 8,  // not a baseline JPEG (progressive, lossless, CMYK...)
} JRESULT;

// A decoded block's bounds in scaled-image pixels, all inclusive.
typedef struct {
    uint16_t left;
    uint16_t right;
    uint16_t top;
    uint16_t bottom;
} JRECT;

typedef struct JDEC JDEC;

// Delivers up to len bytes into buf and answers how many; a null buf skips len bytes.
typedef size_t (*jd_input_fn)(JDEC* jd, uint8_t* buf, size_t len);
// Takes one block; answering 0 ends the decode with JDR_INTR.
typedef int (*jd_output_fn)(JDEC* jd, void* pixels, JRECT* rect);

struct JDEC {
    uint16_t width;   // the image size, once jd_prepare succeeded
    uint16_t height;
    jd_input_fn infunc;
    void* device;
    uint8_t* pool;
    size_t sz_pool;
    size_t header_len;  // bytes of tables kept in the pool; 0 = nothing prepared
};

// Reads the headers through infunc into pool; afterwards width and height hold the image size.
JRESULT jd_prepare(JDEC* jd, jd_input_fn infunc, void* pool, size_t sz_pool, void* device);
// Decodes the prepared image scaled by 1 / 2^scale (scale 0..3), block by block into outfunc.
JRESULT jd_decomp(JDEC* jd, jd_output_fn outfunc, uint8_t scale);

#ifdef __cplusplus
}
#endif
