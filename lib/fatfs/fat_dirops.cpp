/*
 * Path operations: directory listing, stat, mkdir, unlink, rename, the
 * current directory and time stamps.
 *
 * Changes are ordered so that a cut leaves a volume a checker can mend
 * without losing data: a new directory's cluster is written before its entry,
 * a removed entry goes before its clusters, and a rename writes the new entry
 * before it deletes the old one. A rename that finds its target to be the
 * entry itself (a change of case only) renames in place; a directory is never
 * moved below itself.
 */
#include "lib/fatfs/fat_internal.h"

using namespace tn_fat;

namespace {

// Limit on climbing towards the root. Without it, damaged parent links that form a loop would keep
// is_below and f_getcwd climbing for ever.
constexpr UINT kMaxDepth = 64;

// True when the path has no last name to look up. The FF_DIR then stands for the directory itself
// and has no entry, so callers test this before they use dir_entry.
bool is_noname(const Name& nb) { return (nb.sfn[11] & NS_NONAME) != 0; }

// The directory a path names: its start cluster.
FRESULT dir_of_path(FATFS* fs, const TCHAR* path, DWORD* clst)
{
    FF_DIR dj;
    Name nb;
    FRESULT res = follow_path(&dj, fs, path, &nb);
    if (res != FR_OK) return res == FR_NO_FILE ? FR_NO_PATH : res;
    if (is_noname(nb)) {
        *clst = dj.sclust;
        return FR_OK;
    }
    const BYTE* e = dir_entry(&dj);
    if (!(e[DIR_Attr] & AM_DIR)) return FR_NO_PATH;
    *clst = entry_cluster(fs, e);
    // A number below 2 or beyond the FAT cannot start a directory, so it is reported as damage
    // before a scan uses it.
    return *clst >= 2 && *clst < fs->n_fatent ? FR_OK : FR_INT_ERR;
}

// Empty means that a Read scan finds nothing: FR_NO_FILE turns into FR_OK, a found entry into
// FR_DENIED. This relies on the scan passing over the two dot entries that f_mkdir writes.
FRESULT dir_is_empty(FATFS* fs, DWORD clst)
{
    FF_DIR sub;
    Name nb;
    FRESULT res = dir_start(&sub, fs, clst);
    if (res == FR_OK) res = dir_scan(&sub, &nb, Scan::Read);
    return res == FR_NO_FILE ? FR_OK : res == FR_OK ? FR_DENIED : res;
}

// `name` must have 11 bytes, padded with blanks. `now` has the date in its upper half and the time
// in its lower, so one 32-bit store fills a time and date pair.
void put_dot_entry(FATFS* fs, BYTE* e, const char* name, DWORD clst, DWORD now)
{
    memset(e, 0, SZDIRE);
    memcpy(e, name, 11);
    e[DIR_Attr] = AM_DIR;
    st32(e + DIR_CrtTime, now);
    st32(e + DIR_ModTime, now);
    st16(e + DIR_LstAccDate, WORD(now >> 16));
    entry_set_cluster(fs, e, clst);
}

// Is `inner` the directory `outer` or below it?
FRESULT is_below(FATFS* fs, DWORD inner, DWORD outer, bool* below)
{
    *below = false;
    // Climbs from `inner` by parent links until it meets `outer` or reaches 0, the root. Testing
    // before the first step makes a directory count as below itself.
    for (UINT depth = 0; inner; depth++) {
        if (inner == outer) {
            *below = true;
            return FR_OK;
        }
        if (depth == kMaxDepth) return FR_INT_ERR;
        FRESULT res = dir_parent(fs, inner, &inner);
        if (res != FR_OK) return res;
    }
    return FR_OK;
}

FRESULT finish_write(FATFS* fs, FRESULT res) { return res == FR_OK ? sync_fs(fs) : res; }

}  // namespace

extern "C" FRESULT f_opendir(FATFS* fs, FF_DIR* dp, const TCHAR* path)
{
    VolumeHold hold(fs);
    if (!dp) return FR_INVALID_OBJECT;
    dp->fs = nullptr;
    FRESULT res = enter(fs, false);
    DWORD clst = 0;
    if (res == FR_OK) res = dir_of_path(fs, path, &clst);
    if (res == FR_OK) res = dir_start(dp, fs, clst);
    // dir_start may have filled dp before it failed; clearing fs makes f_readdir refuse the
    // object.
    if (res != FR_OK) dp->fs = nullptr;
    return res;
}

extern "C" FRESULT f_readdir(FF_DIR* dp, FILINFO* fno)
{
    VolumeHold hold(volume_of(dp));
    if (!dp || !dp->fs || !dp->fs->fs_type || dp->id != dp->fs->id) return FR_INVALID_OBJECT;
    if (!volume_present(dp->fs)) return FR_DISK_ERR;
    if (!fno) return dir_seek(dp, 0);
    Name nb;
    FRESULT res = dir_scan(dp, &nb, Scan::Read);
    // The end is no error: the caller gets FR_OK with an empty name and stops there.
    if (res == FR_NO_FILE) {
        fno->fname[0] = 0;
        fno->altname[0] = 0;
        return FR_OK;
    }
    if (res != FR_OK) return res;
    entry_info(dp, &nb, fno);
    // Steps past the entry just reported so that the next call starts after it. Reaching the end
    // here must not spoil a good result.
    res = dir_next(dp, false);
    return res == FR_NO_FILE ? FR_OK : res;
}

extern "C" FRESULT f_closedir(FF_DIR* dp)
{
    VolumeHold hold(volume_of(dp));
    if (!dp || !dp->fs) return FR_INVALID_OBJECT;
    dp->fs = nullptr;
    return FR_OK;
}

extern "C" FRESULT f_stat(FATFS* fs, const TCHAR* path, FILINFO* fno)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    FF_DIR dj;
    Name nb;
    res = follow_path(&dj, fs, path, &nb);
    if (res != FR_OK) return res;
    if (is_noname(nb)) return FR_INVALID_NAME;
    if (fno) entry_info(&dj, &nb, fno);
    return FR_OK;
}

extern "C" FRESULT f_mkdir(FATFS* fs, const TCHAR* path)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    FF_DIR dj;
    Name nb;
    res = follow_path(&dj, fs, path, &nb);
    if (res == FR_OK) return FR_EXIST;
    // FR_NO_FILE is the result wanted: the parents exist and only the last name is free. dj then
    // stands for the parent, and nb holds the name for dir_register.
    if (res != FR_NO_FILE) return res;
    DWORD clst;
    if ((res = chain_grow(fs, 0, true, &clst)) != FR_OK) return res;
    // A full volume shows as FR_OK with cluster 0.
    if (clst == 0) return FR_DENIED;
    DWORD now = get_fattime();
    // The new cluster is zeros on disk; its first sector gets the dot entries.
    if ((res = move_window(fs, clust2sect(fs, clst))) == FR_OK) {
        put_dot_entry(fs, fs->win, ".          ", clst, now);
        // dj.sclust is the parent's cluster, 0 when that is the root.
        put_dot_entry(fs, fs->win + SZDIRE, "..         ", dj.sclust, now);
        fs->wflag = 1;
        res = dir_register(&dj, &nb);
    }
    if (res == FR_OK) {
        BYTE* e = dir_entry(&dj);
        e[DIR_Attr] = AM_DIR;
        entry_set_cluster(fs, e, clst);
        fs->wflag = 1;
        return sync_fs(fs);
    }
    // No finished entry refers to the cluster, so it is given back. The caller gets the first
    // error, not the outcome of this clean-up.
    chain_free(fs, clst, 0);
    sync_fs(fs);
    return res;
}

extern "C" FRESULT f_unlink(FATFS* fs, const TCHAR* path)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    FF_DIR dj;
    Name nb;
    res = follow_path(&dj, fs, path, &nb);
    if (res != FR_OK) return res;
    if (is_noname(nb)) return FR_INVALID_NAME;
    if (entry_held(fs, dj.sect, dj.dptr % kSS)) return FR_LOCKED;
    const BYTE* e = dir_entry(&dj);
    if (e[DIR_Attr] & AM_RDO) return FR_DENIED;
    // Read now, because dir_is_empty moves the window that e points into.
    DWORD clst = entry_cluster(fs, e);
    if (e[DIR_Attr] & AM_DIR) {
        if (clst == 0) return FR_INT_ERR;
        // Removing it would leave fs->cdir on a cluster that can be reused.
        if (clst == fs->cdir) return FR_DENIED;
        if ((res = dir_is_empty(fs, clst)) != FR_OK) return res;
    }
    if ((res = dir_remove(&dj)) != FR_OK) return res;
    if (clst && ((res = sync_window(fs)) != FR_OK || (res = chain_free(fs, clst, 0)) != FR_OK)) return res;
    return sync_fs(fs);
}

extern "C" FRESULT f_rename(FATFS* fs, const TCHAR* path_old, const TCHAR* path_new)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    FF_DIR dj_old, dj_new;
    Name nb;
    res = follow_path(&dj_old, fs, path_old, &nb);
    if (res != FR_OK) return res;
    if (is_noname(nb)) return FR_INVALID_NAME;
    if (entry_held(fs, dj_old.sect, dj_old.dptr % kSS)) return FR_LOCKED;
    BYTE saved[SZDIRE];
    // A copy is needed, as following the second path moves the window. That call also overwrites
    // nb, which from there on holds the new name.
    memcpy(saved, dir_entry(&dj_old), SZDIRE);
    res = follow_path(&dj_new, fs, path_new, &nb);
    if (res == FR_OK && !is_noname(nb)) {
        bool self = dj_new.sclust == dj_old.sclust && dj_new.dptr == dj_old.dptr;
        if (!self) return FR_EXIST;
        res = FR_NO_FILE;
    } else if (res == FR_OK) {
        return FR_EXIST;
    }
    if (res != FR_NO_FILE) return res;
    DWORD clst = entry_cluster(fs, saved);
    bool is_dir = (saved[DIR_Attr] & AM_DIR) != 0;
    bool moved = dj_new.sclust != dj_old.sclust;
    if (is_dir && clst == 0) return FR_INT_ERR;
    if (is_dir && moved) {
        bool below;
        if ((res = is_below(fs, dj_new.sclust, clst, &below)) != FR_OK) return res;
        if (below) return FR_INVALID_NAME;
    }
    if ((res = dir_register(&dj_new, &nb)) != FR_OK) return res;
    BYTE* e = dir_entry(&dj_new);
    // Keep everything but the name and its case bits.
    memcpy(e + DIR_Attr, saved + DIR_Attr, 1);
    // Offsets 13 to 31 hold the times, the cluster and the size. Offset 12, the case bits, stays
    // as dir_register left it.
    memcpy(e + DIR_CrtTime10, saved + DIR_CrtTime10, SZDIRE - DIR_CrtTime10);
    if (!is_dir) e[DIR_Attr] |= AM_ARC;
    fs->wflag = 1;
    // Under a new parent the directory's own .. entry must change too, or it would still lead to
    // the old one.
    if (is_dir && moved) {
        if ((res = move_window(fs, clust2sect(fs, clst))) != FR_OK) return res;
        BYTE* dotdot = fs->win + SZDIRE;
        if (memcmp(dotdot, "..         ", 11) == 0) {
            entry_set_cluster(fs, dotdot, dj_new.sclust);
            fs->wflag = 1;
        }
    }
    if ((res = sync_window(fs)) != FR_OK) return res;
    return finish_write(fs, dir_remove(&dj_old));
}

extern "C" FRESULT f_chdir(FATFS* fs, const TCHAR* path)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, false);
    DWORD clst = 0;
    if (res == FR_OK) res = dir_of_path(fs, path, &clst);
    if (res == FR_OK) fs->cdir = clst;
    return res;
}

// Prepends "/name" of directory `clst` (found in its parent) to the text ending at buf + *end.
static FRESULT prepend_name(FATFS* fs, DWORD clst, DWORD parent, TCHAR* buf, UINT* end)
{
    FF_DIR dj;
    Name nb;
    FRESULT res = dir_start(&dj, fs, parent);
    while (res == FR_OK) {
        if ((res = dir_scan(&dj, &nb, Scan::Read)) != FR_OK) return res == FR_NO_FILE ? FR_INT_ERR : res;
        const BYTE* e = dir_entry(&dj);
        // The parent is searched by cluster number, since a directory's own cluster does not hold
        // its name.
        if ((e[DIR_Attr] & AM_DIR) && entry_cluster(fs, e) == clst) {
            FILINFO fi;
            entry_info(&dj, &nb, &fi);
            UINT n = UINT(strlen(fi.fname));
            // The slash needs one byte more. With *end at 9 and the name "lib", 4 bytes fit: the
            // name goes to 6..8, the slash to 5, and *end becomes 5.
            if (n + 1 > *end) return FR_NOT_ENOUGH_CORE;
            *end -= n;
            memcpy(buf + *end, fi.fname, n);
            buf[--*end] = '/';
            return FR_OK;
        }
        res = dir_next(&dj, false);
    }
    return res == FR_NO_FILE ? FR_INT_ERR : res;
}

extern "C" FRESULT f_getcwd(FATFS* fs, TCHAR* buff, UINT len)
{
    VolumeHold hold(fs);
    if (!buff || len < 2) return FR_NOT_ENOUGH_CORE;
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    // The path is built backwards from the last byte, since the climb meets the deepest name
    // first.
    UINT end = len - 1;
    buff[end] = 0;
    DWORD clst = fs->cdir;
    for (UINT depth = 0; clst; depth++) {
        DWORD parent;
        if (depth == kMaxDepth) return FR_INT_ERR;
        if ((res = dir_parent(fs, clst, &parent)) != FR_OK) return res;
        if ((res = prepend_name(fs, clst, parent, buff, &end)) != FR_OK) return res;
        clst = parent;
    }
    if (end == len - 1) buff[--end] = '/';
    // Moves the text and its terminator to the front; the ranges may overlap. With len 10 and end
    // 5, 5 bytes move.
    memmove(buff, buff + end, len - end);
    return FR_OK;
}

extern "C" FRESULT f_utime(FATFS* fs, const TCHAR* path, const FILINFO* fno)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    FF_DIR dj;
    Name nb;
    res = follow_path(&dj, fs, path, &nb);
    if (res != FR_OK) return res;
    if (is_noname(nb)) return FR_INVALID_NAME;
    BYTE* e = dir_entry(&dj);
    st16(e + DIR_ModTime, fno->ftime);
    st16(e + DIR_ModDate, fno->fdate);
    fs->wflag = 1;
    return sync_fs(fs);
}
