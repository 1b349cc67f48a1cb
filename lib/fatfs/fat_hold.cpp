/*
 * The entries that open files hold. A fixed table: a slot is live while it
 * has a writer or a reader, and a slot left by an earlier mount of the same
 * volume (its id retired) counts as free. A release matches on the values the
 * file recorded at open, so it never reads a volume that has gone away.
 */
#include "lib/fatfs/fat_internal.h"

using namespace tn_fat;

namespace {

constexpr int kHolds = 16;

struct Hold {
    const FATFS* fs;
    WORD id;
    LBA_t sect;
    UINT ofs;
    BYTE readers;
    bool writer;
};

Hold holds[kHolds];

bool live(const Hold& h) { return h.readers != 0 || h.writer; }

Hold* find(const FATFS* fs, WORD id, LBA_t sect, UINT ofs)
{
    for (Hold& h : holds) {
        if (live(h) && h.fs == fs && h.id == id && h.sect == sect && h.ofs == ofs) return &h;
    }
    return nullptr;
}

Hold* free_slot(const FATFS* fs)
{
    for (Hold& h : holds) {
        if (!live(h) || (h.fs == fs && h.id != fs->id)) return &h;
    }
    return nullptr;
}

}  // namespace

namespace tn_fat {

FRESULT entry_may_hold(const FATFS* fs, LBA_t sect, UINT ofs, bool write)
{
    const Hold* h = find(fs, fs->id, sect, ofs);
    if (h) return write || h->writer ? FR_LOCKED : FR_OK;
    return free_slot(fs) ? FR_OK : FR_TOO_MANY_OPEN_FILES;
}

void entry_hold(const FATFS* fs, LBA_t sect, UINT ofs, bool write)
{
    Hold* h = find(fs, fs->id, sect, ofs);
    if (!h) {
        h = free_slot(fs);
        *h = Hold{fs, fs->id, sect, ofs, 0, false};
    }
    if (write) {
        h->writer = true;
    } else {
        h->readers++;
    }
}

void entry_release(const FIL* fp)
{
    Hold* h = find(fp->fs, fp->id, fp->dir_sect, fp->dir_ofs);
    if (!h) return;
    if (fp->flag & FA_WRITE) {
        h->writer = false;
    } else if (h->readers) {
        h->readers--;
    }
}

bool entry_held(const FATFS* fs, LBA_t sect, UINT ofs) { return find(fs, fs->id, sect, ofs) != nullptr; }

}  // namespace tn_fat
