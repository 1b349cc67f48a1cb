/* giflib's reading of a GIF file, for the gifio tests: one line for the
 * screen, one for the global palette, one for the loop count, then one per
 * frame with its placement, control and palette indexes (in hex). */
#include <gif_lib.h>
#include <stdio.h>
#include <string.h>

static void hex(const unsigned char* p, int n) {
    for (int i = 0; i < n; i++) {
        printf("%02x", p[i]);
    }
}

/* Finds the application extension among the blocks giflib attached to this image and takes the
   count from the data sub-block after it. -1 means no such block, which stays distinct from a
   stored count of 0. */
static int loop_count(const SavedImage* image) {
    /* Stops one short of the end because a match also reads b[1]. */
    for (int i = 0; i + 1 < image->ExtensionBlockCount; i++) {
        const ExtensionBlock* b = &image->ExtensionBlocks[i];
        if (b->Function == APPLICATION_EXT_FUNC_CODE && b->ByteCount == 11 &&
            memcmp(b->Bytes, "NETSCAPE2.0", 11) == 0 && b[1].ByteCount >= 3) {
            /* Byte 0 is the sub-block's id; the count follows low byte first, so 01 05 01 gives 5
               + 256 = 261. */
            return b[1].Bytes[1] | b[1].Bytes[2] << 8;
        }
    }
    return -1;
}

int main(int argc, char** argv) {
    int err = 0;
    /* A wrong argument count leaves g NULL and err 0, so it prints "error 0" and exits with 1. */
    GifFileType* g = argc == 2 ? DGifOpenFileName(argv[1], &err) : NULL;
    if (g == NULL || DGifSlurp(g) != GIF_OK) {
        printf("error %d\n", g == NULL ? err : g->Error);
        return 1;
    }
    printf("screen %d %d %d\n", g->SWidth, g->SHeight, g->SColorMap ? g->SColorMap->ColorCount : 0);
    printf("palette ");
    if (g->SColorMap != NULL) {
        hex((const unsigned char*)g->SColorMap->Colors, 3 * g->SColorMap->ColorCount);
    }
    /* Extensions that precede an image are stored with it, so a loop block ahead of the first
       frame is found there. */
    printf("\nloop %d\n", g->ImageCount > 0 ? loop_count(&g->SavedImages[0]) : -1);
    for (int i = 0; i < g->ImageCount; i++) {
        const SavedImage* im = &g->SavedImages[i];
        /* These defaults are what gets printed for a frame without a graphics control block, as
           the call below then leaves gcb untouched. */
        GraphicsControlBlock gcb = {0, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(g, i, &gcb);
        printf("frame %d %d %d %d %d %d %d %d ", im->ImageDesc.Left, im->ImageDesc.Top, im->ImageDesc.Width,
               im->ImageDesc.Height, im->ImageDesc.Interlace, gcb.DelayTime, gcb.DisposalMode, gcb.TransparentColor);
        hex(im->RasterBits, im->ImageDesc.Width * im->ImageDesc.Height);
        printf(" ");
        const ColorMapObject* local = im->ImageDesc.ColorMap;
        if (local != NULL) {
            hex((const unsigned char*)local->Colors, 3 * local->ColorCount);
        } else {
            printf("-");
        }
        printf("\n");
    }
    DGifCloseFile(g, &err);
    return 0;
}
