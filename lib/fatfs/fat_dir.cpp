/*
 * Directories and names: walking entries, matching and making names,
 * registering and removing entries, and following paths.
 *
 * A long name is a run of entries in front of its 8.3 entry, highest order
 * first, each carrying the 8.3 name's checksum; a run that breaks its order or
 * checksum is ignored and the 8.3 name stands alone. Lookups compare long
 * names case-insensitively chunk by chunk as the entries pass, and 8.3 names
 * exactly in their upper-case form, so no second name buffer is needed.
 *
 * A directory is at most 65536 entries; a cluster chain that loops is caught
 * by the walk in FF_DIR, so every scan ends.
 */
#include "lib/fatfs/fat_internal.h"

namespace tn_fat {

static constexpr BYTE kLfnOfs[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
static constexpr UINT kLfnChars = 13;
// Twenty entries of 13 units hold 260, enough for a 255-unit name.
static constexpr UINT kMaxLfnEntries = 20;

// The high half counts only on FAT32; on FAT12 and FAT16 those bytes are ignored, since they are
// no part of a cluster number there.
DWORD entry_cluster(const FATFS* fs, const BYTE* e)
{
    DWORD c = ld16(e + DIR_FstClusLO);
    if (fs->fs_type == FS_FAT32) c |= DWORD(ld16(e + DIR_FstClusHI)) << 16;
    return c;
}

// Changes only the entry's bytes; the caller has to set wflag for them to be written.
void entry_set_cluster(const FATFS* fs, BYTE* e, DWORD clst)
{
    st16(e + DIR_FstClusLO, WORD(clst));
    st16(e + DIR_FstClusHI, fs->fs_type == FS_FAT32 ? WORD(clst >> 16) : 0);
}

// Rotates the sum right by one bit and adds the next byte, modulo 256, over all 11 bytes. For a
// name starting "AB", 0x41 becomes 0x80 + 0x20 + 0x42 = 0xE2. The result ties long-name entries to
// their 8.3 entry.
BYTE sfn_sum(const BYTE* sfn)
{
    BYTE sum = 0;
    for (UINT i = 0; i < 11; i++) sum = BYTE(((sum & 1) << 7) + (sum >> 1) + sfn[i]);
    return sum;
}

// A start cluster of 0 means the root directory on every FAT type; dir_seek turns it into the real
// location.
FRESULT dir_start(FF_DIR* dp, FATFS* fs, DWORD sclust)
{
    dp->fs = fs;
    dp->id = fs->id;
    if (sclust && (sclust < 2 || sclust >= fs->n_fatent)) return FR_INT_ERR;
    dp->sclust = sclust;
    return dir_seek(dp, 0);
}

// Positions on a byte offset by walking the chain from its start, which also restarts loop
// detection. With 512-byte sectors and 8 per cluster, offset 5152 takes one chain step and lands
// in sector 2 of that cluster (1056 / 512).
FRESULT dir_seek(FF_DIR* dp, DWORD ofs)
{
    FATFS* fs = dp->fs;
    DWORD clst = dp->sclust ? dp->sclust : fat_type_root(fs);
    dp->dptr = ofs;
    // Every seek forgets the long-name start, so a caller that needs blk_ofs must read it before
    // seeking.
    dp->blk_ofs = kNoOffset;
    // Cluster 0 is left only for the fixed-size root area, which has no chain and is bounded by
    // n_rootdir.
    if (clst == 0) {
        if (ofs / SZDIRE >= fs->n_rootdir) return FR_INT_ERR;
        dp->clust = 0;
        dp->sect = fs->dirbase + ofs / kSS;
        return FR_OK;
    }
    walk_start(&dp->walk, clst);
    for (DWORD n = ofs / cluster_bytes(fs); n; n--) {
        FRESULT res = chain_step(fs, &dp->walk, clst, &clst);
        if (res != FR_OK) return res;
        if (clst == kChainEnd) return FR_INT_ERR;
    }
    dp->clust = clst;
    dp->sect = clust2sect(fs, clst) + ofs % cluster_bytes(fs) / kSS;
    return FR_OK;
}

// A zero sector marks the position as finished, so later dir_next and dir_scan calls stop at once.
// Running out while stretching means there was no room; otherwise it is a plain end of directory.
static FRESULT dir_end(FF_DIR* dp, bool stretch)
{
    dp->sect = 0;
    return stretch ? FR_DENIED : FR_NO_FILE;
}

// Moves one entry on, touching the sector or chain only at a sector boundary. dptr is updated
// last, so it still names the old entry when the step fails or the directory ends.
FRESULT dir_next(FF_DIR* dp, bool stretch)
{
    FATFS* fs = dp->fs;
    DWORD ofs = dp->dptr + SZDIRE;
    if (ofs >= kMaxDirBytes || dp->sect == 0) return dir_end(dp, stretch);
    if (ofs % kSS == 0) {
        if (dp->clust == 0) {
            if (ofs / SZDIRE >= fs->n_rootdir) return dir_end(dp, stretch);
            dp->sect++;
        } else if (ofs / kSS % fs->csize == 0) {
            DWORD next;
            FRESULT res = chain_step(fs, &dp->walk, dp->clust, &next);
            if (res != FR_OK) return res;
            if (next == kChainEnd) {
                if (!stretch) return dir_end(dp, false);
                // The new cluster must be zeroed: a first byte of 0 ends a scan, while old data
                // there would be read as entries.
                if ((res = chain_grow(fs, dp->clust, true, &next)) != FR_OK) return res;
                if (next == 0) return dir_end(dp, true);
            }
            dp->clust = next;
            dp->sect = clust2sect(fs, next);
        } else {
            dp->sect++;
        }
    }
    dp->dptr = ofs;
    return FR_OK;
}

namespace {

// Long-name assembly while entries pass: the order expected next and the checksum.
struct LfnRun {
    BYTE ord = 0xFF;
    BYTE sum = 0;
    bool match = false;
    void reset(FF_DIR* dp)
    {
        ord = 0xFF;
        dp->blk_ofs = kNoOffset;
    }
};

// One long-name entry against the name sought (Find) or into it (Read).
bool lfn_chunk(const BYTE* e, UINT seq, Name* nb, Scan mode, bool first)
{
    UINT base = (seq - 1) * kLfnChars;
    if (first && mode == Scan::Read) {
        UINT n = kLfnChars;
        for (UINT i = 0; i < kLfnChars; i++) {
            if (ld16(e + kLfnOfs[i]) == 0) {
                n = i;
                break;
            }
        }
        nb->len = base + n;
        if (nb->len > FF_MAX_LFN || nb->len == 0) return false;
        nb->lfn[nb->len] = 0;
    }
    if (first && mode == Scan::Find && !(nb->len > base && nb->len <= base + kLfnChars)) return false;
    for (UINT i = 0; i < kLfnChars; i++) {
        UINT idx = base + i;
        WCHAR wc = ld16(e + kLfnOfs[i]);
        if (idx > nb->len) break;
        if (mode == Scan::Read) {
            if (idx < nb->len) nb->lfn[idx] = wc;
        } else if (idx == nb->len ? wc != 0 : wtoupper(wc) != wtoupper(nb->lfn[idx])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Starts at the current entry and stops on the hit without moving past it, so a caller that lists
// entries has to call dir_next before scanning again. On success the window holds the entry found.
// Read leaves nb->len at 0 when there is no usable long name.
FRESULT dir_scan(FF_DIR* dp, Name* nb, Scan mode)
{
    FATFS* fs = dp->fs;
    LfnRun run;
    run.reset(dp);
    for (;;) {
        if (dp->sect == 0) return FR_NO_FILE;
        FRESULT res = move_window(fs, dp->sect);
        if (res != FR_OK) return res;
        BYTE* e = dir_entry(dp);
        BYTE c = e[DIR_Name];
        // A first byte of 0 means that no entry follows, so the rest of the directory is not read.
        if (c == 0) {
            dp->sect = 0;
            return FR_NO_FILE;
        }
        BYTE a = e[DIR_Attr] & AM_MASK;
        if (c == DDEM || mode == Scan::Label) {
            run.reset(dp);
            if (c != DDEM && a != AM_LFN && (a & AM_VOL)) return FR_OK;
        } else if (a == AM_LFN) {
            BYTE seq = c & BYTE(~LLEF);
            bool first = (c & LLEF) != 0;
            if (first) {
                run.ord = (seq >= 1 && seq <= kMaxLfnEntries) ? seq : 0xFF;
                run.sum = e[LDIR_Chksum];
                run.match = true;
                dp->blk_ofs = dp->dptr;
            }
            if (run.ord != 0xFF && run.ord != 0 && seq == run.ord && e[LDIR_Chksum] == run.sum) {
                run.match = run.match && lfn_chunk(e, seq, nb, mode, first);
                // Find keeps counting after a mismatch, since the run is still well formed and
                // only match rules it out. Read drops the run, as its buffer no longer holds a
                // usable name.
                if (!run.match && mode == Scan::Read) run.reset(dp);
                else run.ord--;
            } else {
                run.reset(dp);
            }
        } else if (a & AM_VOL) {
            run.reset(dp);
        } else {
            bool has_lfn = run.ord == 0 && run.sum == sfn_sum(e) && run.match;
            if (!has_lfn) dp->blk_ofs = kNoOffset;
            if (mode == Scan::Read) {
                // The "." and ".." entries are passed over in a listing.
                if (c != '.') {
                    if (!has_lfn) nb->len = 0;
                    return FR_OK;
                }
            } else if (has_lfn || (!(nb->sfn[11] & NS_LOSS) && memcmp(e, nb->sfn, 11) == 0)) {
                return FR_OK;
            }
            run.reset(dp);
        }
        res = dir_next(dp, false);
        if (res != FR_OK) return res;
    }
}

// Returns the upper-case OEM byte and records in cases whether lower (1) or upper (2) case letters
// were seen. A character with no 8.3 form becomes '_' and counts as a loss; one outside ASCII
// needs a long name even when the code page has it.
static BYTE sfn_char(WCHAR c, BYTE* cases, BYTE* flags)
{
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z') {
            *cases |= 1;
            return BYTE(c - 0x20);
        }
        if (c >= 'A' && c <= 'Z') *cases |= 2;
        if (strchr("+,;=[]", c)) {
            *flags |= NS_LOSS | NS_LFN;
            return '_';
        }
        return BYTE(c);
    }
    *flags |= NS_LFN;
    BYTE o = uni_to_oem(wtoupper(c));
    if (o) return o;
    *flags |= NS_LOSS;
    return '_';
}

// The 8.3 basis of nb->lfn and what it lost.
static void make_sfn(Name* nb, BYTE last)
{
    BYTE* sfn = nb->sfn;
    const WCHAR* s = nb->lfn;
    UINT len = nb->len;
    memset(sfn, ' ', 11);
    BYTE flags = 0;
    UINT si = 0;
    while (si < len && (s[si] == ' ' || s[si] == '.')) si++;
    if (si) flags |= NS_LOSS | NS_LFN;
    UINT dot = len;
    while (dot > si && s[dot - 1] != '.') dot--;
    dot = dot > si ? dot - 1 : len;
    BYTE cb = 0, ce = 0;
    UINT o = 0;
    for (UINT i = si; i < dot; i++) {
        if (s[i] == ' ' || s[i] == '.' || o >= 8) {
            flags |= NS_LOSS | NS_LFN;
            continue;
        }
        sfn[o++] = sfn_char(s[i], &cb, &flags);
    }
    o = 8;
    for (UINT i = dot + 1; i < len; i++) {
        if (s[i] == ' ' || o >= 11) {
            flags |= NS_LOSS | NS_LFN;
            continue;
        }
        sfn[o++] = sfn_char(s[i], &ce, &flags);
    }
    if (sfn[0] == ' ') flags |= NS_LOSS | NS_LFN;
    // 0xE5 as first byte marks a deleted entry, so a name that really starts with it is stored
    // with 0x05; sfn_text reverses this.
    if (sfn[0] == DDEM) sfn[0] = 0x05;
    // A value of 3 means mixed case within one part, which a single lower-case flag cannot
    // express.
    if (cb == 3 || ce == 3) flags |= NS_LFN;
    if (!(flags & NS_LFN)) {
        if (cb == 1) flags |= NS_BODY;
        if (ce == 1) flags |= NS_EXT;
    }
    sfn[11] = flags | last;
}

static bool is_dot_name(const Name* nb)
{
    return (nb->len == 1 && nb->lfn[0] == '.') || (nb->len == 2 && nb->lfn[0] == '.' && nb->lfn[1] == '.');
}

// One path segment into nb; *path moves past it and its separators.
static FRESULT name_parse(const TCHAR** path, Name* nb)
{
    const TCHAR* p = *path;
    UINT n = 0;
    while (*p && *p != '/' && *p != '\\') {
        DWORD cp;
        UINT used = utf8_decode(p, &cp);
        if (used == 0 || cp < 0x20 || cp == 0x7F || (cp < 0x80 && strchr("\"*:<>?|", int(cp)))) return FR_INVALID_NAME;
        p += used;
        UINT units = cp >= 0x10000 ? 2 : 1;
        if (n + units > FF_MAX_LFN) return FR_INVALID_NAME;
        if (units == 2) {
            // Code points above 0xFFFF take a surrogate pair: 0x1F600 becomes 0xD83D, 0xDE00.
            nb->lfn[n++] = WCHAR(0xD800 + ((cp - 0x10000) >> 10));
            nb->lfn[n++] = WCHAR(0xDC00 + (cp & 0x3FF));
        } else {
            nb->lfn[n++] = WCHAR(cp);
        }
    }
    while (*p == '/' || *p == '\\') p++;
    *path = p;
    BYTE last = *p == 0 ? NS_LAST : 0;
    nb->len = n;
    if (is_dot_name(nb)) {
        memset(nb->sfn, ' ', 11);
        memset(nb->sfn, '.', n);
        nb->sfn[11] = NS_DOT | last;
        return FR_OK;
    }
    while (n && (nb->lfn[n - 1] == ' ' || nb->lfn[n - 1] == '.')) n--;
    // A segment of only dots and spaces, such as "...", ends up empty here; "." and ".." were
    // taken out earlier.
    if (n == 0) return FR_INVALID_NAME;
    nb->len = n;
    nb->lfn[n] = 0;
    make_sfn(nb, last);
    return FR_OK;
}

// Each try starts again from the basis name, so tails do not pile up. The tail follows a short
// body or overwrites the end of a long one: AB gives AB~1 and ABCDEFGH gives ABCDEF~1.
static void sfn_with_tail(BYTE* out, const Name* nb, UINT seq)
{
    memcpy(out, nb->sfn, 11);
    DWORD num = seq;
    UINT radix = 10;
    if (seq > 4) {
        // Past a few plain numbers, a hash of the long name spreads the tails.
        DWORD h = seq;
        for (UINT i = 0; i < nb->len; i++) {
            h ^= nb->lfn[i];
            for (UINT b = 0; b < 16; b++) h = (h & 1) ? (h >> 1) ^ 0x8408 : h >> 1;
        }
        num = h & 0xFFFF;
        radix = 16;
    }
    BYTE tail[8];
    UINT tl = 0;
    do {
        BYTE d = BYTE(num % radix);
        tail[7 - tl++] = BYTE(d < 10 ? '0' + d : 'A' + d - 10);
        num /= radix;
    } while (num && tl < 6);
    tail[7 - tl++] = '~';
    UINT bl = 0;
    while (bl < 8 && out[bl] != ' ') bl++;
    UINT pos = bl < 8 - tl ? bl : 8 - tl;
    memcpy(out + pos, tail + 8 - tl, tl);
}

// Running off the end of the directory means the name is free, so FR_NO_FILE becomes success with
// taken false.
static FRESULT sfn_taken(FF_DIR* dp, const BYTE* sfn, bool* taken)
{
    *taken = false;
    FRESULT res = dir_seek(dp, 0);
    while (res == FR_OK) {
        if ((res = move_window(dp->fs, dp->sect)) != FR_OK) return res;
        const BYTE* e = dir_entry(dp);
        if (e[0] == 0) return FR_OK;
        if (e[0] != DDEM && (e[DIR_Attr] & AM_MASK) != AM_LFN && memcmp(e, sfn, 11) == 0) {
            *taken = true;
            return FR_OK;
        }
        res = dir_next(dp, false);
    }
    return res == FR_NO_FILE ? FR_OK : res;
}

// Finds n free entries in a row, growing the directory when needed; dp ends on the first.
static FRESULT dir_alloc(FF_DIR* dp, UINT n)
{
    FRESULT res = dir_seek(dp, 0);
    UINT run = 0;
    while (res == FR_OK) {
        if ((res = move_window(dp->fs, dp->sect)) != FR_OK) return res;
        BYTE c = dir_entry(dp)[0];
        run = (c == DDEM || c == 0) ? run + 1 : 0;
        // dptr is on the last entry of the run: for n = 3 at offset 160, the seek goes back to 96.
        // Seeking also restores the cluster and sector if the run crossed a boundary.
        if (run == n) return dir_seek(dp, dp->dptr - (n - 1) * SZDIRE);
        res = dir_next(dp, true);
    }
    return res;
}

// Units past the name are one 0 and then 0xFFFF. A 20-unit name puts 7 units, the 0 and five
// fillers in entry 2; a 13-unit name has no terminator at all.
static void put_lfn_entry(BYTE* e, const Name* nb, UINT ord, bool last, BYTE sum)
{
    memset(e, 0, SZDIRE);
    e[LDIR_Ord] = BYTE(ord | (last ? LLEF : 0));
    e[LDIR_Attr] = AM_LFN;
    e[LDIR_Chksum] = sum;
    UINT base = (ord - 1) * kLfnChars;
    for (UINT i = 0; i < kLfnChars; i++) {
        UINT idx = base + i;
        st16(e + kLfnOfs[i], idx < nb->len ? nb->lfn[idx] : idx == nb->len ? 0 : 0xFFFF);
    }
}

// Expects follow_path to have reported the name missing, since only a lossy name is checked for
// collisions here. It gets up to 100 numbered tries before FR_DENIED. Attribute, cluster and size
// are left 0 for the caller to fill in, and the window holds the new 8.3 entry on return.
FRESULT dir_register(FF_DIR* dp, Name* nb)
{
    FATFS* fs = dp->fs;
    BYTE flags = nb->sfn[11];
    BYTE sfn[11];
    memcpy(sfn, nb->sfn, 11);
    FRESULT res;
    if (flags & NS_LOSS) {
        bool taken = true;
        for (UINT seq = 1; taken; seq++) {
            if (seq > 100) return FR_DENIED;
            sfn_with_tail(sfn, nb, seq);
            if ((res = sfn_taken(dp, sfn, &taken)) != FR_OK) return res;
        }
    }
    // A 20-unit name takes (20 + 12) / 13 = 2 long entries plus the 8.3 entry.
    UINT nent = (flags & NS_LFN) ? (nb->len + kLfnChars - 1) / kLfnChars + 1 : 1;
    if ((res = dir_alloc(dp, nent)) != FR_OK) return res;
    DWORD first = dp->dptr;
    BYTE sum = sfn_sum(sfn);
    for (UINT ord = nent - 1; ord >= 1; ord--) {
        // The reserved run can cross a sector, so the window is set again for each entry.
        if ((res = move_window(fs, dp->sect)) != FR_OK) return res;
        put_lfn_entry(dir_entry(dp), nb, ord, ord == nent - 1, sum);
        fs->wflag = 1;
        if ((res = dir_next(dp, false)) != FR_OK) return res;
    }
    if ((res = move_window(fs, dp->sect)) != FR_OK) return res;
    BYTE* e = dir_entry(dp);
    memset(e, 0, SZDIRE);
    memcpy(e, sfn, 11);
    e[DIR_NTres] = flags & (NS_BODY | NS_EXT);
    DWORD now = get_fattime();
    st32(e + DIR_CrtTime, now);
    st32(e + DIR_ModTime, now);
    // The date is the upper half of the packed time.
    st16(e + DIR_LstAccDate, WORD(now >> 16));
    fs->wflag = 1;
    dp->blk_ofs = nent > 1 ? first : kNoOffset;
    return FR_OK;
}

// Marks the entries from blk_ofs up to the current one as deleted; their clusters are not released
// here.
FRESULT dir_remove(FF_DIR* dp)
{
    DWORD last = dp->dptr;
    // Both offsets are taken before dir_seek, which clears blk_ofs.
    DWORD start = dp->blk_ofs != kNoOffset ? dp->blk_ofs : last;
    FRESULT res = dir_seek(dp, start);
    while (res == FR_OK) {
        if ((res = move_window(dp->fs, dp->sect)) != FR_OK) return res;
        dir_entry(dp)[DIR_Name] = DDEM;
        dp->fs->wflag = 1;
        if (dp->dptr >= last) return FR_OK;
        res = dir_next(dp, false);
    }
    return res;
}

// Reads the second entry of a subdirectory, which must be "..". It is not meant for the root,
// which has no such entry.
FRESULT dir_parent(FATFS* fs, DWORD clst, DWORD* parent)
{
    FF_DIR d;
    FRESULT res = dir_start(&d, fs, clst);
    if (res == FR_OK) res = dir_seek(&d, SZDIRE);
    if (res == FR_OK) res = move_window(fs, d.sect);
    if (res != FR_OK) return res;
    const BYTE* e = dir_entry(&d);
    if (memcmp(e, "..         ", 11) != 0) return FR_INT_ERR;
    DWORD p = entry_cluster(fs, e);
    // A FAT32 ".." may name the root's real cluster; it is mapped to 0 so that the root has one
    // form throughout.
    if (fs->fs_type == FS_FAT32 && p == fs->dirbase) p = 0;
    if (p && (p < 2 || p >= fs->n_fatent)) return FR_INT_ERR;
    *parent = p;
    return FR_OK;
}

// An empty path, or one ending in "." or "..", yields FR_OK with NS_NONAME set: dp then stands at
// the start of the directory itself and there is no entry to read. FR_NO_FILE means only the last
// segment is missing; a missing or non-directory segment before it gives FR_NO_PATH.
FRESULT follow_path(FF_DIR* dp, FATFS* fs, const TCHAR* path, Name* nb)
{
    DWORD cl = fs->cdir;
    if (*path == '/' || *path == '\\') {
        while (*path == '/' || *path == '\\') path++;
        cl = 0;
    }
    FRESULT res = dir_start(dp, fs, cl);
    nb->len = 0;
    nb->sfn[11] = NS_NONAME;
    if (res != FR_OK || *path == 0) return res;
    for (;;) {
        if ((res = name_parse(&path, nb)) != FR_OK) return res;
        BYTE f = nb->sfn[11];
        if (f & NS_DOT) {
            // At the root cl is 0, so ".." stays there.
            if (nb->len == 2 && cl && (res = dir_parent(fs, cl, &cl)) != FR_OK) return res;
            if ((res = dir_start(dp, fs, cl)) != FR_OK) return res;
            if (f & NS_LAST) {
                nb->sfn[11] = NS_NONAME | f;
                return FR_OK;
            }
            continue;
        }
        res = dir_scan(dp, nb, Scan::Find);
        if (res == FR_NO_FILE && !(f & NS_LAST)) return FR_NO_PATH;
        if (res != FR_OK || (f & NS_LAST)) return res;
        const BYTE* e = dir_entry(dp);
        if (!(e[DIR_Attr] & AM_DIR)) return FR_NO_PATH;
        cl = entry_cluster(fs, e);
        // Cluster 0 stands for the root, so a subdirectory entry holding it would silently lead
        // back there.
        if (cl == 0) return FR_INT_ERR;
        if ((res = dir_start(dp, fs, cl)) != FR_OK) return res;
    }
}

static UINT sfn_text(const BYTE* e, TCHAR* out, bool apply_case)
{
    UINT o = 0;
    for (UINT i = 0; i < 11; i++) {
        BYTE c = e[i];
        if (c == ' ') continue;
        // The dot is written only when the first extension byte is not a space, so README without
        // an extension gets none.
        if (i == 8) out[o++] = '.';
        if (i == 0 && c == 0x05) c = DDEM;
        bool lower = apply_case && (e[DIR_NTres] & (i < 8 ? NT_BODY : NT_EXT)) && c >= 'A' && c <= 'Z';
        o += utf8_encode(lower ? c + 0x20 : oem_to_uni(c), out + o);
    }
    out[o] = 0;
    return o;
}

// The window must still hold dp's entry, as it does right after dir_scan. nb may be null; without
// a long name, or if it does not convert or fit, fname falls back to the 8.3 name with its stored
// case.
void entry_info(FF_DIR* dp, const Name* nb, FILINFO* fno)
{
    const BYTE* e = dir_entry(dp);
    sfn_text(e, fno->altname, false);
    if (!nb || nb->len == 0 || !utf16_to_utf8(nb->lfn, nb->len, fno->fname, sizeof fno->fname)) {
        sfn_text(e, fno->fname, true);
    }
    fno->fattrib = e[DIR_Attr] & AM_MASK;
    fno->fsize = (fno->fattrib & AM_DIR) ? 0 : ld32(e + DIR_FileSize);
    fno->ftime = ld16(e + DIR_ModTime);
    fno->fdate = ld16(e + DIR_ModDate);
}

}  // namespace tn_fat
