/*
 * Cluster chains: FAT entries, allocation and release.
 *
 * fat_get turns a raw entry into one of three answers (free, end of chain,
 * next cluster) and calls everything else corrupt, so callers never follow a
 * number outside the volume. chain_step adds loop detection in O(1) memory:
 * the walk keeps a mark that moves to the current cluster after 1, 2, 4, ...
 * steps; a chain that loops meets its mark again once the span exceeds the
 * loop's length.
 *
 * Allocation clears a new directory cluster before linking it, and links the
 * new cluster's end mark before the previous cluster points at it, so a cut
 * between FAT writes leaves at worst a lost cluster.
 */
#include "lib/fatfs/fat_internal.h"

namespace tn_fat {

static DWORD end_mark_from(BYTE type) { return type == FS_FAT12 ? 0xFF8 : type == FS_FAT16 ? 0xFFF8 : 0x0FFFFFF8; }

static FRESULT fat12_byte(FATFS* fs, DWORD bc, BYTE** p)
{
    FRESULT res = move_window(fs, fs->fatbase + bc / kSS);
    *p = fs->win + bc % kSS;
    return res;
}

FRESULT fat_get(FATFS* fs, DWORD clst, DWORD* val)
{
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    DWORD raw;
    FRESULT res;
    BYTE* p;
    switch (fs->fs_type) {
    case FS_FAT12: {
        DWORD bc = clst + clst / 2;
        if ((res = fat12_byte(fs, bc, &p)) != FR_OK) return res;
        DWORD lo = *p;
        if ((res = fat12_byte(fs, bc + 1, &p)) != FR_OK) return res;
        DWORD w = lo | DWORD(*p) << 8;
        raw = (clst & 1) ? w >> 4 : w & 0xFFF;
        break;
    }
    case FS_FAT16:
        if ((res = move_window(fs, fs->fatbase + clst / (kSS / 2))) != FR_OK) return res;
        raw = ld16(fs->win + clst * 2 % kSS);
        break;
    default:
        if ((res = move_window(fs, fs->fatbase + clst / (kSS / 4))) != FR_OK) return res;
        raw = ld32(fs->win + clst * 4 % kSS) & 0x0FFFFFFF;
        break;
    }
    if (raw == 0 || (raw >= 2 && raw < fs->n_fatent)) {
        *val = raw;
        return FR_OK;
    }
    if (raw >= end_mark_from(fs->fs_type)) {
        *val = kChainEnd;
        return FR_OK;
    }
    return FR_INT_ERR;
}

FRESULT fat_put(FATFS* fs, DWORD clst, DWORD val)
{
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    FRESULT res;
    BYTE* p;
    switch (fs->fs_type) {
    case FS_FAT12: {
        if (val == kChainEnd) val = 0xFFF;
        DWORD bc = clst + clst / 2;
        if ((res = fat12_byte(fs, bc, &p)) != FR_OK) return res;
        *p = (clst & 1) ? BYTE((*p & 0x0F) | (val << 4)) : BYTE(val);
        fs->wflag = 1;
        if ((res = fat12_byte(fs, bc + 1, &p)) != FR_OK) return res;
        *p = (clst & 1) ? BYTE(val >> 4) : BYTE((*p & 0xF0) | ((val >> 8) & 0x0F));
        break;
    }
    case FS_FAT16:
        if ((res = move_window(fs, fs->fatbase + clst / (kSS / 2))) != FR_OK) return res;
        st16(fs->win + clst * 2 % kSS, WORD(val == kChainEnd ? 0xFFFF : val));
        break;
    default: {
        if ((res = move_window(fs, fs->fatbase + clst / (kSS / 4))) != FR_OK) return res;
        BYTE* e = fs->win + clst * 4 % kSS;
        DWORD v = val == kChainEnd ? 0x0FFFFFFF : val;
        st32(e, (ld32(e) & 0xF0000000) | (v & 0x0FFFFFFF));
        break;
    }
    }
    fs->wflag = 1;
    return FR_OK;
}

void walk_start(FF_WALK* w, DWORD clst)
{
    w->mark = clst;
    w->span = 1;
    w->steps = 0;
}

FRESULT chain_step(FATFS* fs, FF_WALK* w, DWORD clst, DWORD* next)
{
    DWORD v;
    FRESULT res = fat_get(fs, clst, &v);
    if (res != FR_OK) return res;
    if (v == 0) return FR_INT_ERR;   // a chain never runs into a free cluster
    *next = v;
    if (v == kChainEnd) return FR_OK;
    if (v == w->mark) return FR_INT_ERR;
    if (++w->steps == w->span) {
        w->mark = v;
        w->span *= 2;
        w->steps = 0;
    }
    return FR_OK;
}

static void count_free(FATFS* fs, int delta)
{
    if (fs->free_clst <= fs->n_fatent - 2) {
        fs->free_clst += delta;
        if (fs->free_clst > fs->n_fatent - 2) fs->free_clst = 0xFFFFFFFF;
    }
    fs->fsi_flag = fs->fs_type == FS_FAT32;
}

static FRESULT find_free(FATFS* fs, DWORD* found)
{
    *found = 0;
    if (fs->free_clst == 0) return FR_OK;
    DWORD n = fs->n_fatent - 2;
    DWORD start = (fs->last_clst >= 2 && fs->last_clst < fs->n_fatent) ? fs->last_clst : 1;
    DWORD c = start;
    for (DWORD i = 0; i < n; i++) {
        c = c + 1 >= fs->n_fatent ? 2 : c + 1;
        DWORD v;
        FRESULT res = fat_get(fs, c, &v);
        if (res == FR_INT_ERR) continue;   // corrupt entries are not free
        if (res != FR_OK) return res;
        if (v == 0) {
            *found = c;
            return FR_OK;
        }
    }
    fs->free_clst = 0;
    return FR_OK;
}

FRESULT cluster_clear(FATFS* fs, DWORD clst)
{
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    LBA_t sect = clust2sect(fs, clst);
    memset(fs->win, 0, kSS);
    for (UINT i = 0; i < fs->csize; i++) {
        fs->winsect = kNoSector;
        if (!disk_out(fs, fs->win, sect + i, 1)) return FR_DISK_ERR;
        fs->winsect = sect + i;
    }
    return FR_OK;
}

FRESULT chain_grow(FATFS* fs, DWORD prev, bool zero, DWORD* added)
{
    DWORD c;
    FRESULT res = find_free(fs, &c);
    *added = 0;
    if (res != FR_OK || c == 0) return res;
    if (zero && (res = cluster_clear(fs, c)) != FR_OK) return res;
    if ((res = fat_put(fs, c, kChainEnd)) != FR_OK) return res;
    if (prev && (res = fat_put(fs, prev, c)) != FR_OK) return res;
    fs->last_clst = c;
    count_free(fs, -1);
    *added = c;
    return FR_OK;
}

FRESULT chain_free(FATFS* fs, DWORD clst, DWORD prev)
{
    FRESULT res;
    if (prev && (res = fat_put(fs, prev, kChainEnd)) != FR_OK) return res;
    // Freed entries read as 0, so a looping chain ends where it comes back.
    while (clst != kChainEnd) {
        DWORD next;
        if ((res = fat_get(fs, clst, &next)) != FR_OK) return res;
        if (next == 0) break;
        if ((res = fat_put(fs, clst, 0)) != FR_OK) return res;
        count_free(fs, 1);
        clst = next;
    }
    return FR_OK;
}

}  // namespace tn_fat
