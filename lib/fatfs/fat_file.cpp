/*
 * Files: open, read, write, seek, truncate, sync, close.
 *
 * A file keeps one sector of its data in fp->buf (fp->sect names it, 0 for
 * none) and the cluster of its position in fp->clust; at a cluster boundary
 * clust is still the cluster before, so the next access steps on. Whole
 * sectors go straight between the caller's buffer and the disk.
 *
 * The directory entry is rewritten only in f_sync (also from f_close and
 * f_truncate), after the data sector and the FAT, so a cut leaves the old
 * entry and at worst lost clusters. Truncating and replacing write the shorter
 * entry before they free the clusters. Seeking past the end of a writable file
 * writes zeros up to the new position, so the gap never shows old data.
 * An open file holds its entry (fat_hold.cpp): a second writer, or a writer
 * beside readers, is refused with FR_LOCKED.
 */
#include "lib/fatfs/fat_internal.h"

using namespace tn_fat;

namespace {

// Kept in fp->flag beside the open mode. FA_MODIFIED means the directory entry is out of date,
// FA_DIRTY that buf holds data not yet on disk.
constexpr BYTE FA_MODIFIED = 0x40;
constexpr BYTE FA_DIRTY = 0x80;
// Masking with this keeps a caller from setting the two internal bits above through the mode.
constexpr BYTE kOpenModes = FA_READ | FA_WRITE | FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_ALWAYS | FA_OPEN_APPEND;
constexpr BYTE kCreateModes = FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_ALWAYS;

// Gate for the calls on an open file. Besides a dead object or a missing volume it returns the
// error stored by fail, so a file that failed once keeps refusing work.
FRESULT check(FIL* fp)
{
    if (!fp || !fp->fs || !fp->fs->fs_type || fp->id != fp->fs->id) return FR_INVALID_OBJECT;
    if (!volume_present(fp->fs)) return FR_DISK_ERR;
    return FRESULT(fp->err);
}

// Stores the error in the file as well as returning it. It stays until the object is opened again.
FRESULT fail(FIL* fp, FRESULT res)
{
    fp->err = BYTE(res);
    return res;
}

// The dirty bit goes only after a good write, so a failed one does not pass the data off as
// stored.
FRESULT flush_buf(FIL* fp)
{
    if (!(fp->flag & FA_DIRTY)) return FR_OK;
    if (!disk_out(fp->fs, fp->buf, fp->sect, 1)) return FR_DISK_ERR;
    fp->flag &= BYTE(~FA_DIRTY);
    return FR_OK;
}

// Loads sector `sect` into buf; a sector wholly past the end is zeros instead.
FRESULT load_buf(FIL* fp, LBA_t sect)
{
    if (fp->sect == sect) return FR_OK;
    FRESULT res = flush_buf(fp);
    if (res != FR_OK) return res;
    // Until the new data is in, buf belongs to no sector. A failed read would otherwise leave it
    // marked as the old sector with unknown contents.
    fp->sect = 0;
    // The test uses fptr, so `sect` must be the sector of fptr. With kSS 512 and size 1024, fptr
    // 1024 gives zeros; with size and fptr both 1000, the sector starts at 512 and is read.
    if (fp->fptr / kSS * kSS >= fp->objsize) memset(fp->buf, 0, kSS);
    else if (!disk_in(fp->fs, fp->buf, sect, 1)) return FR_DISK_ERR;
    fp->sect = sect;
    return FR_OK;
}

// The cluster at index `idx` of the file through the fast-seek map.
FRESULT map_cluster(const FIL* fp, DWORD idx, DWORD* clst)
{
    // After the size word come pairs of run length and first cluster, ended by a zero length. With
    // the pairs 3,100 and 2,200, index 4 passes the first run, becomes 1 and gives cluster 201.
    const DWORD* t = fp->cltbl + 1;
    for (; t[0]; t += 2) {
        if (idx < t[0]) {
            *clst = t[1] + idx;
            return FR_OK;
        }
        idx -= t[0];
    }
    return FR_INT_ERR;
}

bool mapped(const FIL* fp) { return fp->cltbl && fp->cltbl[0]; }

// The cluster that holds fptr, fptr being at a cluster boundary.
FRESULT next_cluster(FIL* fp, bool grow, DWORD* clst)
{
    FATFS* fs = fp->fs;
    *clst = 0;
    // There is no cluster before position 0, so the chain's start is used. An empty file being
    // written gets its first cluster here; *clst stays 0 if the volume is full.
    if (fp->fptr == 0) {
        walk_start(&fp->walk, fp->sclust);
        if (fp->sclust || !grow) {
            *clst = fp->sclust;
            return fp->sclust >= 2 && fp->sclust < fs->n_fatent ? FR_OK : FR_INT_ERR;
        }
        return chain_grow(fs, 0, false, clst);
    }
    if (mapped(fp)) return map_cluster(fp, fp->fptr / cluster_bytes(fs), clst);
    DWORD next;
    // fp->clust is still the cluster just finished, so its successor is the one wanted.
    FRESULT res = chain_step(fs, &fp->walk, fp->clust, &next);
    if (res != FR_OK) return res;
    if (next != kChainEnd) {
        *clst = next;
        return FR_OK;
    }
    // A writer adds a cluster at the end of the chain. For a reader the size promised more data
    // than the chain has, which is damage.
    return grow ? chain_grow(fs, fp->clust, false, clst) : FR_INT_ERR;
}

// Moves to the cluster of fptr when fptr starts one; sets *sect to fptr's sector.
FRESULT locate(FIL* fp, bool grow, LBA_t* sect)
{
    FATFS* fs = fp->fs;
    // The sector's index within its cluster; the mask needs csize to be a power of two. With
    // 512-byte sectors and csize 8, fptr 5000 is in sector 9 of the file, and 9 & 7 gives 1.
    UINT csect = fp->fptr / kSS & (fs->csize - 1);
    if (fp->fptr % cluster_bytes(fs) == 0) {
        DWORD clst;
        FRESULT res = next_cluster(fp, grow, &clst);
        if (res != FR_OK) return res;
        if (clst == 0) {
            *sect = 0;   // the volume is full
            return FR_OK;
        }
        // The file was empty until now. The new start exists only in fp until write_entry stores
        // it, and the walk restarts from it.
        if (fp->sclust == 0) {
            fp->sclust = clst;
            walk_start(&fp->walk, clst);
        }
        fp->clust = clst;
    }
    *sect = clust2sect(fs, fp->clust) + csect;
    return FR_OK;
}

void put_entry_fields(FATFS* fs, BYTE* e, const FIL* fp, DWORD now)
{
    e[DIR_Attr] |= AM_ARC;
    entry_set_cluster(fs, e, fp->sclust);
    st32(e + DIR_FileSize, fp->objsize);
    st32(e + DIR_ModTime, now);
    st16(e + DIR_LstAccDate, WORD(now >> 16));
}

// Finds the entry again by the sector and offset that f_open noted, as the window has usually
// moved since.
FRESULT write_entry(FIL* fp)
{
    FATFS* fs = fp->fs;
    FRESULT res = move_window(fs, fp->dir_sect);
    if (res != FR_OK) return res;
    put_entry_fields(fs, fs->win + fp->dir_ofs, fp, get_fattime());
    fs->wflag = 1;
    fp->flag &= BYTE(~FA_MODIFIED);
    return sync_fs(fs);
}

// Replaces an existing file by an empty one: the entry first, then its clusters.
FRESULT empty_existing(FATFS* fs, FF_DIR* dj)
{
    BYTE* e = dir_entry(dj);
    // Must be read before the entry is cleared, or the old chain could no longer be found.
    DWORD old = entry_cluster(fs, e);
    e[DIR_Attr] = AM_ARC;
    entry_set_cluster(fs, e, 0);
    st32(e + DIR_FileSize, 0);
    DWORD now = get_fattime();
    st32(e + DIR_ModTime, now);
    st32(e + DIR_CrtTime, now);
    fs->wflag = 1;
    // With no chain to free, the order on disk does not matter and the changed window can be
    // written later.
    if (old == 0) return FR_OK;
    FRESULT res = sync_window(fs);
    return res != FR_OK ? res : chain_free(fs, old, 0);
}

FRESULT build_map(FIL* fp)
{
    FATFS* fs = fp->fs;
    DWORD* t = fp->cltbl;
    DWORD room = t[0];
    // One word for the size and one for the closing zero; each run adds two.
    DWORD need = 2;
    // Clusters in use, rounded up: 10000 bytes in clusters of 4096 give 3.
    DWORD left = (fp->objsize + cluster_bytes(fs) - 1) / cluster_bytes(fs);
    DWORD clst = fp->sclust;
    FF_WALK w;
    walk_start(&w, clst);
    DWORD* out = t + 1;
    while (left && clst) {
        DWORD start = clst, n = 0, next;
        // Extends the run while the next cluster is adjacent. The chain 5, 6, 7, 12 gives the runs
        // 3,5 and 1,12, so need is 6 and the table reads 6, 3, 5, 1, 12, 0.
        do {
            n++;
            left--;
            FRESULT res = chain_step(fs, &w, clst, &next);
            if (res != FR_OK) return res;
            if (next == kChainEnd && left) return FR_INT_ERR;
            clst = left ? next : 0;
        } while (clst == start + n);
        need += 2;
        // Runs that do not fit are still counted, so t[0] tells the caller how large the table
        // must be.
        if (need <= room) {
            out[0] = n;
            out[1] = start;
            out += 2;
        }
    }
    t[0] = need;
    if (need > room) return FR_NOT_ENOUGH_CORE;
    *out = 0;
    return FR_OK;
}

FRESULT seek_in_chain(FIL* fp, FSIZE_t ofs)
{
    FATFS* fs = fp->fs;
    DWORD cb = cluster_bytes(fs);
    if (ofs == 0) {
        fp->fptr = 0;
        fp->clust = 0;
        return FR_OK;
    }
    // The minus one keeps a boundary position in the cluster before it, as fp->clust requires.
    // With 4096-byte clusters, offset 4096 gives index 0 and 4097 gives 1.
    DWORD target = (ofs - 1) / cb;
    if (mapped(fp)) {
        FRESULT res = map_cluster(fp, target, &fp->clust);
        if (res == FR_OK) fp->fptr = ofs;
        return res;
    }
    DWORD clst, steps;
    // The chain links only forwards, so a target at or after the current cluster continues from
    // there and an earlier one starts over. With 4096-byte clusters, going from 5000 to 13000
    // takes 2 steps, from index 1 to 3.
    if (fp->fptr && (fp->fptr - 1) / cb <= target) {
        clst = fp->clust;
        steps = target - (fp->fptr - 1) / cb;
    } else {
        clst = fp->sclust;
        steps = target;
        walk_start(&fp->walk, clst);
        if (clst == 0) return FR_INT_ERR;
    }
    while (steps--) {
        FRESULT res = chain_step(fs, &fp->walk, clst, &clst);
        if (res != FR_OK) return res;
        if (clst == kChainEnd) return FR_INT_ERR;
    }
    fp->clust = clst;
    fp->fptr = ofs;
    return FR_OK;
}

// Goes through f_write, so clusters, size and flags are kept up as for any write. On a full volume
// it stops early with FR_OK, and fptr shows how far it came.
FRESULT zero_fill(FIL* fp, FSIZE_t to)
{
    static constexpr BYTE kZeros[kSS] = {};
    while (fp->fptr < to) {
        UINT n = to - fp->fptr < kSS ? UINT(to - fp->fptr) : kSS;
        UINT done;
        FRESULT res = f_write(fp, kZeros, n, &done);
        if (res != FR_OK || done < n) return res;
    }
    return FR_OK;
}

}  // namespace

extern "C" FRESULT f_open(FATFS* fs, FIL* fp, const TCHAR* path, BYTE mode)
{
    // Calls nest: this one may go through f_lseek, f_lseek through f_write and f_close through
    // f_sync, each with its own hold on the same volume.
    VolumeHold hold(fs);
    if (!fp) return FR_INVALID_OBJECT;
    fp->fs = nullptr;
    mode &= kOpenModes;
    FRESULT res = enter(fs, (mode & (FA_WRITE | kCreateModes)) != 0);
    if (res != FR_OK) return res;
    FF_DIR dj;
    Name nb;
    res = follow_path(&dj, fs, path, &nb);
    if (res == FR_OK && (nb.sfn[11] & NS_NONAME)) res = FR_INVALID_NAME;
    bool created = false;
    if (mode & kCreateModes) {
        if (res == FR_NO_FILE) {
            // Asked before the entry is made, so a refusal leaves no new file behind.
            res = entry_may_hold(fs, kNoSector, 0, true);
            if (res == FR_OK) res = dir_register(&dj, &nb);
            if (res == FR_OK) dir_entry(&dj)[DIR_Attr] = AM_ARC;
            created = true;
        } else if (res == FR_OK) {
            BYTE a = dir_entry(&dj)[DIR_Attr];
            if (a & (AM_RDO | AM_DIR)) res = FR_DENIED;
            else if (mode & FA_CREATE_NEW) res = FR_EXIST;
            else res = entry_may_hold(fs, dj.sect, dj.dptr % kSS, true);
        }
        if (res == FR_OK && (mode & FA_CREATE_ALWAYS) && !created) res = empty_existing(fs, &dj);
        mode |= FA_WRITE;
    } else if (res == FR_OK) {
        BYTE a = dir_entry(&dj)[DIR_Attr];
        if (a & AM_DIR) res = FR_NO_FILE;
        else if ((mode & FA_WRITE) && (a & AM_RDO)) res = FR_DENIED;
        else res = entry_may_hold(fs, dj.sect, dj.dptr % kSS, (mode & FA_WRITE) != 0);
    }
    if (res != FR_OK) return res;
    // Makes f_sync write the entry even if no data is ever written.
    if (created || (mode & FA_CREATE_ALWAYS)) mode |= FA_MODIFIED;
    // Freeing the old clusters may have moved the window, so the entry's sector is loaded again
    // before it is read.
    if ((res = move_window(fs, dj.sect)) != FR_OK) return res;
    const BYTE* e = dir_entry(&dj);
    fp->fs = fs;
    fp->id = fs->id;
    fp->attr = e[DIR_Attr];
    fp->flag = mode & BYTE(~(FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_APPEND));
    fp->err = 0;
    fp->sclust = entry_cluster(fs, e);
    fp->objsize = ld32(e + DIR_FileSize);
    fp->fptr = 0;
    fp->clust = 0;
    fp->sect = 0;
    fp->dir_sect = dj.sect;
    fp->dir_ofs = dj.dptr % kSS;
    fp->cltbl = nullptr;
    walk_start(&fp->walk, fp->sclust);
    if (fp->sclust == 0 && fp->objsize) return FR_INT_ERR;
    entry_hold(fs, fp->dir_sect, fp->dir_ofs, (fp->flag & FA_WRITE) != 0);
    // FA_OPEN_APPEND shares a bit with FA_OPEN_ALWAYS, so the whole value is compared.
    if ((mode & FA_OPEN_APPEND) == FA_OPEN_APPEND && fp->objsize) {
        res = f_lseek(fp, fp->objsize);
        if (res != FR_OK) {
            entry_release(fp);
            fp->fs = nullptr;
        }
    }
    return res;
}

extern "C" FRESULT f_read(FIL* fp, void* buff, UINT btr, UINT* br)
{
    VolumeHold hold(volume_of(fp));
    *br = 0;
    FRESULT res = check(fp);
    if (res != FR_OK) return res;
    if (!(fp->flag & FA_READ)) return FR_DENIED;
    FATFS* fs = fp->fs;
    BYTE* out = static_cast<BYTE*>(buff);
    // Cuts the request at the end of the file; reading there gives FR_OK and a count of 0.
    if (btr > fp->objsize - fp->fptr) btr = fp->objsize - fp->fptr;
    while (btr) {
        LBA_t sect;
        if ((res = locate(fp, false, &sect)) != FR_OK) return fail(fp, res);
        UINT csect = fp->fptr / kSS & (fs->csize - 1);
        UINT n;
        if (fp->fptr % kSS == 0 && btr >= kSS) {
            UINT cc = btr / kSS;
            // One transfer stays within a cluster, as the next may lie elsewhere. With csize 8 and
            // csect 6, a request for 8 sectors is cut to 2.
            if (csect + cc > fs->csize) cc = fs->csize - csect;
            if (!disk_in(fs, out, sect, cc)) return fail(fp, FR_DISK_ERR);
            // buf may be newer than the disk, so it is laid over what was read. The subtraction is
            // unsigned: a sector before the range, or 0 for none, wraps to a large number and
            // fails the test.
            if ((fp->flag & FA_DIRTY) && fp->sect - sect < cc) memcpy(out + (fp->sect - sect) * kSS, fp->buf, kSS);
            n = cc * kSS;
        } else {
            if ((res = load_buf(fp, sect)) != FR_OK) return fail(fp, res);
            UINT ofs = fp->fptr % kSS;
            n = kSS - ofs < btr ? kSS - ofs : btr;
            memcpy(out, fp->buf + ofs, n);
        }
        out += n;
        fp->fptr += n;
        *br += n;
        btr -= n;
    }
    return FR_OK;
}

extern "C" FRESULT f_write(FIL* fp, const void* buff, UINT btw, UINT* bw)
{
    VolumeHold hold(volume_of(fp));
    *bw = 0;
    FRESULT res = check(fp);
    if (res != FR_OK) return res;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    FATFS* fs = fp->fs;
    const BYTE* in = static_cast<const BYTE*>(buff);
    if (btw > 0xFFFFFFFFu - fp->fptr) btw = 0xFFFFFFFFu - fp->fptr;   // the 4 GiB limit
    while (btw) {
        LBA_t sect;
        if ((res = locate(fp, true, &sect)) != FR_OK) return fail(fp, res);
        // Not an error code: the caller sees FR_OK with *bw below btw.
        if (sect == 0) break;   // full
        UINT csect = fp->fptr / kSS & (fs->csize - 1);
        UINT n;
        if (fp->fptr % kSS == 0 && btw >= kSS) {
            UINT cc = btw / kSS;
            if (csect + cc > fs->csize) cc = fs->csize - csect;
            if (!disk_out(fs, in, sect, cc)) return fail(fp, FR_DISK_ERR);
            // The transfer went past buf. If buf holds one of these sectors it takes the new data
            // and drops its dirty bit, or a later flush would put the old data back.
            if (fp->sect - sect < cc) {
                memcpy(fp->buf, in + (fp->sect - sect) * kSS, kSS);
                fp->flag &= BYTE(~FA_DIRTY);
            }
            n = cc * kSS;
        } else {
            if ((res = load_buf(fp, sect)) != FR_OK) return fail(fp, res);
            UINT ofs = fp->fptr % kSS;
            n = kSS - ofs < btw ? kSS - ofs : btw;
            memcpy(fp->buf + ofs, in, n);
            fp->flag |= FA_DIRTY;
        }
        in += n;
        fp->fptr += n;
        *bw += n;
        btw -= n;
        if (fp->fptr > fp->objsize) fp->objsize = fp->fptr;
        fp->flag |= FA_MODIFIED;
    }
    return FR_OK;
}

extern "C" FRESULT f_lseek(FIL* fp, FSIZE_t ofs)
{
    VolumeHold hold(volume_of(fp));
    FRESULT res = check(fp);
    if (res != FR_OK) return res;
    if (ofs == CREATE_LINKMAP) {
        if (!fp->cltbl) return FR_INVALID_PARAMETER;
        res = build_map(fp);
        // Only damage is stored in the file. A table that is too small can be replaced and the
        // call repeated.
        if (res == FR_INT_ERR) return fail(fp, res);
        return res;
    }
    bool grow = ofs > fp->objsize;
    // A file that is read-only or has a map cannot be extended by a seek, so the position stops at
    // the end.
    if (grow && (!(fp->flag & FA_WRITE) || mapped(fp))) {
        ofs = fp->objsize;
        grow = false;
    }
    res = seek_in_chain(fp, grow ? fp->objsize : ofs);
    if (res == FR_OK && grow) res = zero_fill(fp, ofs);
    return res == FR_OK ? res : fail(fp, res);
}

extern "C" FRESULT f_truncate(FIL* fp)
{
    VolumeHold hold(volume_of(fp));
    FRESULT res = check(fp);
    if (res != FR_OK) return res;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    if (fp->fptr >= fp->objsize) return FR_OK;
    FATFS* fs = fp->fs;
    // buf may hold unsaved data from before the cut, and it is dropped below.
    if ((res = flush_buf(fp)) != FR_OK) return fail(fp, res);
    DWORD first = fp->sclust, prev = 0;
    if (fp->fptr) {
        // fp->clust is the last cluster to keep, even at a boundary, where it is still the cluster
        // before fptr.
        prev = fp->clust;
        DWORD next;
        if ((res = chain_step(fs, &fp->walk, prev, &next)) != FR_OK) return fail(fp, res);
        first = next;
    } else {
        fp->sclust = 0;
    }
    fp->objsize = fp->fptr;
    fp->sect = 0;
    if ((res = write_entry(fp)) != FR_OK) return fail(fp, res);
    // Passing prev lets the kept part end there; it is 0 when the whole chain goes.
    if (first != kChainEnd && (res = chain_free(fs, first, prev)) != FR_OK) return fail(fp, res);
    return sync_fs(fs);
}

extern "C" FRESULT f_sync(FIL* fp)
{
    VolumeHold hold(volume_of(fp));
    FRESULT res = check(fp);
    if (res != FR_OK) return res;
    // f_write sets this bit whenever it makes buf dirty, so without it there is nothing to flush
    // either.
    if (!(fp->flag & FA_MODIFIED)) return FR_OK;
    if ((res = flush_buf(fp)) != FR_OK) return fail(fp, res);
    return write_entry(fp);
}

extern "C" FRESULT f_close(FIL* fp)
{
    VolumeHold hold(volume_of(fp));
    FRESULT res = check(fp);
    if (res == FR_INVALID_OBJECT) return res;
    // After an earlier error nothing more is written, but the entry is still released and the
    // error returned.
    if (res == FR_OK) res = f_sync(fp);
    entry_release(fp);
    fp->fs = nullptr;
    return res;
}
