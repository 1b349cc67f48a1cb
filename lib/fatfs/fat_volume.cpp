/*
 * Volumes: the sector window, mounting, formatting, free space and labels.
 *
 * Mounting trusts nothing on the disk: every boot-sector field is checked
 * against the others and against the disk's size before the volume is used,
 * and a volume that does not add up is FR_NO_FILESYSTEM. Once mounted, the
 * window refuses any sector outside the volume, so a wild cluster number can
 * never reach the disk. Each mount bumps fs->id, which retires the files and
 * directories opened on the volume before.
 */
#include "lib/fatfs/fat_internal.h"

namespace tn_fat {

// Forgets the mount in memory only, so a window not yet written is dropped. It leaves fs->id to
// the next mount. The result is false in every case, which lets disk_in and disk_out chain it
// after || and return the outcome of the transfer.
static bool disk_failed(FATFS* fs)
{
    fs->fs_type = 0;
    fs->wflag = 0;
    fs->fsi_flag = 0;
    fs->winsect = kNoSector;
    return false;
}

bool disk_in(FATFS* fs, BYTE* buf, LBA_t sect, UINT n)
{
    return disk_read(fs->drv, buf, sect, n) == RES_OK || disk_failed(fs);
}

bool disk_out(FATFS* fs, const BYTE* buf, LBA_t sect, UINT n)
{
    return disk_write(fs->drv, buf, sect, n) == RES_OK || disk_failed(fs);
}

// Writes the window back if it is dirty and keeps it loaded. A sector of the first FAT is repeated
// fsize sectors further on: with fatbase 32 and fsize 1024, sector 40 also goes to 1064. If the
// second write fails, the volume is unmounted, so having cleared wflag already loses nothing more.
FRESULT sync_window(FATFS* fs)
{
    if (!fs->wflag) return FR_OK;
    if (!disk_out(fs, fs->win, fs->winsect, 1)) return FR_DISK_ERR;
    fs->wflag = 0;
    bool in_fat = fs->winsect >= fs->fatbase && fs->winsect - fs->fatbase < fs->fsize;
    if (in_fat && fs->n_fats == 2 && !disk_out(fs, fs->win, fs->winsect + fs->fsize, 1)) {
        return FR_DISK_ERR;
    }
    return FR_OK;
}

// Any pointer into fs->win, such as one from dir_entry, points at other data once this loads
// another sector. A sector already in the window is kept, with its unwritten changes.
FRESULT move_window(FATFS* fs, LBA_t sect)
{
    if (sect == fs->winsect) return FR_OK;
    // Only a mounted volume has limits to check against; while mounting, fs_type is still 0 until
    // parse_bpb has filled them in. Subtracting volbase avoids overflow at the end of the range.
    if (fs->fs_type && (sect < fs->volbase || sect - fs->volbase >= fs->n_sect)) return FR_INT_ERR;
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    if (!disk_in(fs, fs->win, sect, 1)) return FR_DISK_ERR;
    fs->winsect = sect;
    return FR_OK;
}

// Brings everything held in memory to the disk: the window, then the FSInfo sector if the
// free-space figures changed, then the disk's own cache.
FRESULT sync_fs(FATFS* fs)
{
    FRESULT res = sync_window(fs);
    if (res != FR_OK) return res;
    if (fs->fs_type == FS_FAT32 && fs->fsi_flag) {
        // The FSInfo sector is built in the window itself, which is why the window has to be
        // written back first. Setting winsect then keeps the window's number true to its contents.
        memset(fs->win, 0, kSS);
        st32(fs->win + FSI_LeadSig, 0x41615252);
        st32(fs->win + FSI_StrucSig, 0x61417272);
        st32(fs->win + FSI_Free_Count, fs->free_clst);
        st32(fs->win + FSI_Nxt_Free, fs->last_clst);
        st16(fs->win + BS_55AA, 0xAA55);
        fs->winsect = fs->volbase + 1;
        if (!disk_out(fs, fs->win, fs->winsect, 1)) return FR_DISK_ERR;
        fs->fsi_flag = 0;
    }
    if (disk_ioctl(fs->drv, CTRL_SYNC, nullptr) == RES_OK) return FR_OK;
    disk_failed(fs);
    return FR_DISK_ERR;
}

static bool is_boot_sector(const BYTE* b)
{
    return ld16(b + BS_55AA) == 0xAA55 && (b[0] == 0xEB || b[0] == 0xE9 || b[0] == 0xE8) &&
           ld16(b + BPB_BytsPerSec) == kSS;
}

// Loads a sector without the limits or the write-back of move_window, for use before the geometry
// is known. mount_volume has cleared wflag by then, so no pending change is overwritten.
static FRESULT read_raw(FATFS* fs, LBA_t sect)
{
    fs->winsect = kNoSector;
    if (!disk_in(fs, fs->win, sect, 1)) return FR_DISK_ERR;
    fs->winsect = sect;
    return FR_OK;
}

// Finds the boot sector the volume's `part` selects: base and size in sectors.
static FRESULT locate_volume(FATFS* fs, LBA_t disk_size, LBA_t* base)
{
    if (fs->part > 4) return FR_INVALID_DRIVE;
    FRESULT res = read_raw(fs, 0);
    if (res != FR_OK) return res;
    // Part 0 accepts a volume that starts at sector 0 without a partition table, and otherwise
    // takes the first partition that has a boot sector. Parts 1 to 4 look at their own entry
    // alone.
    if (fs->part == 0 && is_boot_sector(fs->win)) {
        *base = 0;
        return FR_OK;
    }
    if (ld16(fs->win + BS_55AA) != 0xAA55) return FR_NO_FILESYSTEM;
    // Copied out before the loop, because each read_raw replaces the table in the window. On
    // success the window holds the boot sector that parse_bpb reads next.
    LBA_t starts[4];
    for (UINT i = 0; i < 4; i++) {
        const BYTE* pte = fs->win + MBR_Table + 16 * i;
        starts[i] = pte[PTE_System] ? ld32(pte + PTE_StLba) : 0;
    }
    UINT first = fs->part ? fs->part - 1 : 0;
    UINT last = fs->part ? fs->part - 1 : 3;
    for (UINT i = first; i <= last; i++) {
        if (starts[i] == 0 || starts[i] >= disk_size) continue;
        res = read_raw(fs, starts[i]);
        if (res != FR_OK) return res;
        if (is_boot_sector(fs->win)) {
            *base = starts[i];
            return FR_OK;
        }
    }
    return FR_NO_FILESYSTEM;
}

static bool power_of_two(UINT v) { return v && (v & (v - 1)) == 0; }

// Reads the boot sector in the window into fs; false when it does not add up.
static bool parse_bpb(FATFS* fs, LBA_t base, LBA_t disk_size)
{
    const BYTE* b = fs->win;
    // A zero 16-bit FAT size is what marks FAT32 here; the cluster count then only has to tell
    // FAT12 from FAT16.
    DWORD fsize = ld16(b + BPB_FATSz16);
    bool fat32 = fsize == 0;
    if (fat32) fsize = ld32(b + BPB_FATSz32);
    DWORD tot = ld16(b + BPB_TotSec16);
    if (tot == 0) tot = ld32(b + BPB_TotSec32);
    UINT csize = b[BPB_SecPerClus];
    UINT nrsv = ld16(b + BPB_RsvdSecCnt);
    UINT nfats = b[BPB_NumFATs];
    UINT nroot = ld16(b + BPB_RootEntCnt);
    if (fsize == 0 || !power_of_two(csize) || csize > 128 || nrsv == 0 || (nfats != 1 && nfats != 2)) return false;
    if (fat32 ? (nroot != 0 || ld16(b + BPB_FSVer32) != 0) : (nroot == 0 || nroot % (kSS / SZDIRE))) return false;
    // The subtraction cannot wrap: locate_volume returns either 0 or a start below disk_size.
    if (tot > disk_size - base) return false;
    // Worked out in 64 bits, since a FAT size taken from the disk could wrap when doubled and slip
    // past the next check.
    uint64_t sysect = uint64_t(nrsv) + uint64_t(fsize) * nfats + nroot / (kSS / SZDIRE);
    if (sysect >= tot) return false;
    DWORD nclst = DWORD((tot - sysect) / csize);
    if (nclst == 0 || nclst > 0x0FFFFFF5) return false;
    BYTE type = fat32 ? FS_FAT32 : nclst <= 4084 ? FS_FAT12 : nclst <= 65524 ? FS_FAT16 : 0;
    if (type == 0) return false;
    // The bytes the FAT needs for all clusters plus the two reserved entries. For 2829 FAT12
    // clusters that is 2831 * 3 / 2 + 1 = 4247, or 9 sectors of 512 bytes. A shorter FAT would put
    // the entries of the last clusters outside it.
    uint64_t need = type == FS_FAT12 ? (uint64_t(nclst) + 2) * 3 / 2 + 1 : (uint64_t(nclst) + 2) * (type == FS_FAT16 ? 2 : 4);
    if (uint64_t(fsize) * kSS < need) return false;
    fs->fs_type = type;
    fs->n_fats = BYTE(nfats);
    fs->csize = WORD(csize);
    fs->n_rootdir = WORD(nroot);
    fs->fsize = fsize;
    // Cluster numbers start at 2, so this is the first number that is out of range, not the count
    // of clusters.
    fs->n_fatent = nclst + 2;
    fs->volbase = base;
    fs->n_sect = tot;
    fs->fatbase = base + nrsv;
    fs->database = LBA_t(base + sysect);
    // Holds a cluster number on FAT32 and a sector number on FAT12/16, so it has to be read
    // together with fs_type.
    fs->dirbase = fat32 ? ld32(b + BPB_RootClus32) : fs->fatbase + fsize * nfats;
    // The root cluster is checked after the fields are set, so a false result can leave fs_type
    // filled in; mount_volume clears it again.
    return !fat32 || (fs->dirbase >= 2 && fs->dirbase < fs->n_fatent);
}

// Takes the stored figures only as hints. A missing signature or a value out of range leaves the
// 0xFFFFFFFF that mount_volume set, meaning unknown. The sector number is read first, because
// move_window replaces the boot sector.
static void read_fsinfo(FATFS* fs)
{
    UINT fsi = ld16(fs->win + BPB_FSInfo32);
    if (fsi != 1 || move_window(fs, fs->volbase + 1) != FR_OK) return;
    const BYTE* w = fs->win;
    if (ld32(w + FSI_LeadSig) != 0x41615252 || ld32(w + FSI_StrucSig) != 0x61417272) return;
    DWORD nfree = ld32(w + FSI_Free_Count);
    DWORD next = ld32(w + FSI_Nxt_Free);
    if (nfree <= fs->n_fatent - 2) fs->free_clst = nfree;
    if (next >= 2 && next < fs->n_fatent) fs->last_clst = next;
}

static FRESULT disk_start(FATFS* fs, bool write)
{
    DSTATUS stat = 0;
    if (disk_ioctl(fs->drv, IOCTL_INIT, &stat) != RES_OK || (stat & STA_NOINIT)) return FR_NOT_READY;
    if (write && (stat & STA_PROTECT)) return FR_WRITE_PROTECTED;
    return FR_OK;
}

static LBA_t disk_sectors(FATFS* fs)
{
    LBA_t n = 0;
    // An unknown size becomes the largest value, so the checks against the disk's size stop
    // limiting the volume instead of rejecting it.
    if (disk_ioctl(fs->drv, GET_SECTOR_COUNT, &n) != RES_OK || n == 0) return 0xFFFFFFFF;
    return n;
}

// Starts by forgetting the previous mount, so a failed attempt also retires open files and leaves
// the volume unmounted. An unwritten window is dropped, not flushed.
static FRESULT mount_volume(FATFS* fs, bool write)
{
    fs->fs_type = 0;
    fs->id++;
    fs->wflag = 0;
    fs->fsi_flag = 0;
    fs->winsect = kNoSector;
    FRESULT res = disk_start(fs, write);
    if (res != FR_OK) return res;
    LBA_t disk_size = disk_sectors(fs);
    LBA_t base = 0;
    res = locate_volume(fs, disk_size, &base);
    if (res != FR_OK) return res;
    if (!parse_bpb(fs, base, disk_size)) {
        fs->fs_type = 0;
        return FR_NO_FILESYSTEM;
    }
    // Set before read_fsinfo, which replaces them only with plausible values.
    fs->free_clst = 0xFFFFFFFF;
    fs->last_clst = 0xFFFFFFFF;
    fs->cdir = 0;
    if (fs->fs_type == FS_FAT32) read_fsinfo(fs);
    return FR_OK;
}

// The disk's status, or STA_NOINIT when it cannot say.
static DSTATUS disk_status_of(FATFS* fs)
{
    DSTATUS stat = 0;
    return disk_ioctl(fs->drv, IOCTL_STATUS, &stat) == RES_OK ? stat : STA_NOINIT;
}

// Unlike enter, it never mounts again: a file opened before the disk left must not carry on over a
// new mount.
bool volume_present(FATFS* fs)
{
    if (!fs->fs_type) return false;
    if (!(disk_status_of(fs) & STA_NOINIT)) return true;
    return disk_failed(fs);
}

// Mounts on first use, and again when the disk reports that it needs initialising. On a volume
// already mounted, write protection refuses the call but keeps the mount.
FRESULT enter(FATFS* fs, bool write)
{
    if (!fs) return FR_INVALID_OBJECT;
    if (fs->fs_type) {
        DSTATUS stat = disk_status_of(fs);
        if (!(stat & STA_NOINIT)) return (write && (stat & STA_PROTECT)) ? FR_WRITE_PROTECTED : FR_OK;
    }
    return mount_volume(fs, write);
}

}  // namespace tn_fat

using namespace tn_fat;

// Mounts again even when the volume is already mounted, which retires its open files and
// directories.
extern "C" FRESULT f_mount(FATFS* fs)
{
    VolumeHold hold(fs);
    if (!fs) return FR_INVALID_OBJECT;
    return mount_volume(fs, false);
}

extern "C" FRESULT f_getfree(FATFS* fs, DWORD* nclst)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    // A count above the number of clusters means unknown, as with the initial 0xFFFFFFFF. The
    // whole FAT is then read once and the result kept for later calls.
    if (fs->free_clst > fs->n_fatent - 2) {
        DWORD n = 0;
        for (DWORD c = 2; c < fs->n_fatent; c++) {
            DWORD v;
            res = fat_get(fs, c, &v);
            if (res == FR_INT_ERR) continue;   // a corrupt entry is not free
            if (res != FR_OK) return res;
            n += v == 0;
        }
        fs->free_clst = n;
        // Lets the next sync_fs store the count in FSInfo, which only FAT32 has.
        fs->fsi_flag = fs->fs_type == FS_FAT32;
    }
    *nclst = fs->free_clst;
    return FR_OK;
}

static UINT label_offset(const FATFS* fs) { return fs->fs_type == FS_FAT32 ? BS_VolLab32 : BS_VolLab; }

static FRESULT find_label(FATFS* fs, FF_DIR* dj)
{
    FRESULT res = dir_start(dj, fs, 0);
    return res != FR_OK ? res : dir_scan(dj, nullptr, Scan::Label);
}

// Either output may be null. The label buffer needs up to 34 bytes: 11 characters of at most 3
// UTF-8 bytes each, and the NUL. A volume without a label entry gives an empty string, not an
// error.
extern "C" FRESULT f_getlabel(FATFS* fs, TCHAR* label, DWORD* vsn)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, false);
    if (res != FR_OK) return res;
    if (label) {
        FF_DIR dj;
        res = find_label(fs, &dj);
        label[0] = 0;
        if (res == FR_OK) {
            const BYTE* e = dir_entry(&dj);
            UINT n = 11;
            while (n && e[n - 1] == ' ') n--;
            UINT o = 0;
            for (UINT i = 0; i < n; i++) o += utf8_encode(oem_to_uni(e[i]), label + o);
            label[o] = 0;
        } else if (res != FR_NO_FILE) {
            return res;
        }
    }
    // Comes after the label has been copied out, since loading the boot sector replaces the
    // directory sector in the window.
    if (vsn) {
        res = move_window(fs, fs->volbase);
        if (res != FR_OK) return res;
        *vsn = ld32(fs->win + (fs->fs_type == FS_FAT32 ? BS_VolID32 : BS_VolID));
    }
    return FR_OK;
}

// The label as 11 code-page bytes padded with spaces; false for a bad label.
static bool label_bytes(const TCHAR* label, BYTE out[11])
{
    memset(out, ' ', 11);
    UINT n = 0;
    while (*label) {
        DWORD cp;
        UINT used = utf8_decode(label, &cp);
        // A larger code point would be cut to 16 bits by the cast below and pass as another
        // character.
        if (used == 0 || cp > 0xFFFF) return false;
        label += used;
        BYTE c = uni_to_oem(wtoupper(WCHAR(cp)));
        // Zero, the answer for a character outside the code page, falls under c < 0x20. Trailing
        // spaces count towards the 11 as well, because they are trimmed only after the loop.
        if (c < 0x20 || c == 0x7F || strchr("\"*+,./:;<=>?[\\]|", c) || n >= 11) return false;
        out[n++] = c;
    }
    while (n && out[n - 1] == ' ') n--;
    // A label of spaces only is trimmed to n = 0 and passes, so f_setlabel treats it as empty. A
    // leading space before other text is refused, which lets name[0] == ' ' stand for empty there.
    if (n && out[0] == ' ') return false;
    // As a first byte, DDEM would mark the entry as deleted.
    if (out[0] == DDEM) out[0] = 0x05;
    return true;
}

extern "C" FRESULT f_setlabel(FATFS* fs, const TCHAR* label)
{
    VolumeHold hold(fs);
    FRESULT res = enter(fs, true);
    if (res != FR_OK) return res;
    BYTE name[11];
    // Checked before anything is changed, so a bad label leaves the old one in place.
    if (!label_bytes(label, name)) return FR_INVALID_NAME;
    bool empty = name[0] == ' ';
    FF_DIR dj;
    res = find_label(fs, &dj);
    if (res == FR_NO_FILE) {
        if (empty) res = FR_OK;
        else {
            // The search has moved dj through the directory, so it is set back to the start before
            // registering.
            res = dir_start(&dj, fs, 0);
            Name nb;
            memcpy(nb.sfn, name, 11);
            nb.sfn[11] = 0;
            nb.len = 0;
            if (res == FR_OK) res = dir_register(&dj, &nb);
            if (res == FR_OK) dir_entry(&dj)[DIR_Attr] = AM_VOL;
        }
    } else if (res == FR_OK) {
        BYTE* e = dir_entry(&dj);
        // Removing a label marks its entry deleted; the other bytes stay. Either change is made in
        // the window, where find_label left the entry, and the flag below gets it written.
        if (empty) e[0] = DDEM;
        else memcpy(e, name, 11);
        fs->wflag = 1;
    }
    if (res != FR_OK) return res;
    // The boot sector keeps a copy of the label that checkers compare.
    res = move_window(fs, fs->volbase);
    if (res != FR_OK) return res;
    // An empty label is stored here as the same placeholder that formatting writes. This happens
    // even if there was no label entry to remove.
    memcpy(fs->win + label_offset(fs), empty ? reinterpret_cast<const BYTE*>("NO NAME    ") : name, 11);
    fs->wflag = 1;
    return sync_fs(fs);
}
