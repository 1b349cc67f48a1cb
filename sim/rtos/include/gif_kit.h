/*
 * The animated-GIF decoder kit, as the firmware calls it. The whole decoder
 * state lives in one caller-owned record (GIFIMAGE), so opening a file costs
 * no allocation inside the kit; the caller feeds it through read and seek
 * callbacks and receives each decoded line through the draw callback.
 *
 * Lines arrive in display order of the frame (an interlaced frame's rows are
 * delivered with their real row numbers); a line's pixels are palette
 * indexes, at most as many as the line buffer given to GIF_init holds.
 * Nothing of the record beyond the fields named here is the caller's.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    GIF_PALETTE_RGB565_LE = 0,
    GIF_PALETTE_RGB565_BE = 1,
    GIF_PALETTE_RGB888 = 2,
};

// iError values.
enum {
    GIF_SUCCESS = 0,
    GIF_DECODE_ERROR = 1,
    GIF_INVALID_FILE = 2,
};

typedef struct GIFFILE {
    int32_t iPos;   // the current offset
    int32_t iSize;  // the file's size
    uint8_t* pData;
    void* fHandle;  // the caller's file
} GIFFILE;

typedef struct GIFINFO {
    int32_t iFrameCount;
    int32_t iDuration;  // milliseconds, every frame's delay summed
    int32_t iMaxDelay;
    int32_t iMinDelay;
} GIFINFO;

typedef struct GIFDRAW {
    int iX;  // the frame's left and top on the canvas
    int iY;
    int y;  // the line within the frame
    int iWidth;  // pixels in pPixels (the frame's width, cut to the line buffer)
    int iHeight;
    void* pUser;
    uint8_t* pPixels;
    uint16_t* pPalette;  // 256 RGB565 colours in the record's palette type
    uint8_t* pPalette24;  // 256 red, green, blue triples
    uint8_t ucTransparent;
    uint8_t ucHasTransparency;
    uint8_t ucDisposalMethod;
    uint8_t ucBackground;
    uint8_t ucIsGlobalPalette;
} GIFDRAW;

typedef int32_t GIF_READ_CALLBACK(GIFFILE* file, uint8_t* buffer, int32_t length);
typedef int32_t GIF_SEEK_CALLBACK(GIFFILE* file, int32_t position);
typedef void GIF_DRAW_CALLBACK(GIFDRAW* draw);
typedef void* GIF_OPEN_CALLBACK(const char* name, int32_t* size);
typedef void GIF_CLOSE_CALLBACK(void* handle);

// The kit's own working state: the screen header and the playback position.
typedef struct GIFKITSTATE {
    uint8_t header[13 + 3 * 256];
    int32_t header_len;
    int32_t first_frame;  // the offset just after the header
    int32_t next_frame;   // where the next GIF_playFrame starts
    int32_t line_buffer_size;
    int32_t palette_type;
    void* decoder;  // a decode abandoned by a raising callback, freed by the next call
    uint16_t palette565[256];
    uint8_t palette24[3 * 256];
} GIFKITSTATE;

typedef struct GIFIMAGE {
    GIF_READ_CALLBACK* pfnRead;
    GIF_SEEK_CALLBACK* pfnSeek;
    GIF_DRAW_CALLBACK* pfnDraw;
    GIF_OPEN_CALLBACK* pfnOpen;
    GIF_CLOSE_CALLBACK* pfnClose;
    int iError;
    GIFFILE GIFFile;
    uint8_t* ucLineBuf;
    int iCanvasWidth;
    int iCanvasHeight;
    GIFKITSTATE kit;
} GIFIMAGE;

// Clears the whole record and sets the palette type.
void GIF_begin(GIFIMAGE* gif, int palette_type);
// Reads the file's header; 1 on success. line_buffer holds line_buffer_size pixels (null, 0: none yet).
int GIF_init(GIFIMAGE* gif, uint8_t* line_buffer, int line_buffer_size);
// Walks the whole file for its summary; 1 on success.
int GIF_getInfo(GIFIMAGE* gif, GIFINFO* info);
// Decodes the next frame (the first again after the last), drawing it line by
// line with user in pUser; its delay in milliseconds goes to *delay. Negative on failure.
int GIF_playFrame(GIFIMAGE* gif, int* delay, void* user);

#ifdef __cplusplus
}
#endif
