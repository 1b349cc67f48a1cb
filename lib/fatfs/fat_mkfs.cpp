/*
 * Formatting: lays out a FAT12, FAT16 or FAT32 volume on a whole disk, on a
 * new partition table, or inside an existing partition.
 *
 * The cluster size, when not given, is the smallest that keeps the cluster
 * count inside the chosen type's range (FAT32: by the volume's size); the FAT
 * type always follows from the cluster count, as every reader decides it.
 * FAT12/16 gets 512 root entries, FAT32 32 reserved sectors with FSInfo at 1
 * and the boot-sector copy at 6. The FATs, the root directory and the reserved
 * area are cleared, so nothing of an earlier volume shows through.
 */
#include "lib/fatfs/fat_internal.h"

using namespace tn_fat;

namespace {

// The first sector of a volume placed behind a new partition table. Sector 0 holds the table, and
// volume_place refuses a disk that has no sector beyond this one.
constexpr LBA_t kPartStart = 63;
constexpr UINT kRootEntries = 512;
constexpr DWORD kFat32From = 0x100000;   // sectors from which FM_ANY prefers FAT32

struct Layout {
    BYTE type;
    UINT csize;
    UINT nrsv;
    UINT nroot;
    DWORD fsize;
    DWORD nclst;
};

// Rounds up. The 64-bit argument keeps the byte counts of large FATs from wrapping before the
// division.
DWORD div_up(uint64_t a, DWORD b) { return DWORD((a + b - 1) / b); }

// The FAT is sized from a cluster count that ignores the space the FATs themselves take, so it can
// come out slightly large but never short. With 512-byte sectors, sz = 1048576 and au = 8 give
// 131068 clusters at first, hence 1024 sectors per FAT; taking both FATs off leaves nclst =
// 130812. Nothing is retried: a count outside the FAT32 range returns false.
bool layout_fat32(LBA_t sz, UINT au, Layout* l)
{
    if (au == 0) au = sz < 0x82000 ? 1 : sz < 0x1000000 ? 8 : sz < 0x2000000 ? 16 : sz < 0x4000000 ? 32 : 64;
    l->type = FS_FAT32;
    l->csize = au;
    l->nrsv = 32;
    l->nroot = 0;
    if (sz <= l->nrsv + 2 + au) return false;
    l->fsize = div_up((uint64_t((sz - l->nrsv) / au) + 2) * 4, kSS);
    if (sz <= l->nrsv + 2 * l->fsize) return false;
    l->nclst = (sz - l->nrsv - 2 * l->fsize) / au;
    return l->nclst >= 65525 && l->nclst <= 0x0FFFFFF5;
}

// Tries cluster sizes from one sector upwards until the count fits in FAT16; a size given by the
// caller gets a single try. With 512-byte sectors, sz = 1048576 still has 130939 clusters at au =
// 8, while au = 16 gives est = 65533, a 256-sector FAT and nclst = 65501, which is accepted.
bool layout_fat16(LBA_t sz, UINT au, Layout* l)
{
    UINT rootsect = kRootEntries * SZDIRE / kSS;
    l->nrsv = 1;
    l->nroot = kRootEntries;
    bool auto_au = au == 0;
    for (au = auto_au ? 1 : au; au <= 128; au *= 2) {
        if (sz <= l->nrsv + rootsect + 2 + au) return false;
        DWORD est = (sz - l->nrsv - rootsect) / au;
        // The estimate is never below the final count, so a FAT sized for 12-bit entries is only
        // used when the result is FAT12 too. If the final count drops to 4084 or less after a
        // 16-bit estimate, the FAT is merely larger than needed.
        bool fat12 = est <= 4084;
        // A FAT12 entry takes one and a half bytes, and the extra byte covers the half lost for an
        // odd count. The 2 stands for the two reserved entries before cluster 2.
        l->fsize = div_up(fat12 ? (uint64_t(est) + 2) * 3 / 2 + 1 : (uint64_t(est) + 2) * 2, kSS);
        if (sz <= l->nrsv + rootsect + 2 * l->fsize) return false;
        l->nclst = (sz - l->nrsv - rootsect - 2 * l->fsize) / au;
        l->csize = au;
        l->type = l->nclst <= 4084 ? FS_FAT12 : FS_FAT16;
        if (l->nclst >= 1 && l->nclst <= 65524) return true;
        if (!auto_au) return false;
    }
    return false;
}

// Clears the whole work buffer once and writes it repeatedly, up to nbuf sectors at a time. The
// buffer's earlier contents are lost, so callers build their sectors after this call. A count of 0
// writes nothing, as happens for the rest of a one-sector FAT.
FRESULT write_zeros(FATFS* fs, BYTE* buf, UINT nbuf, LBA_t sect, DWORD count)
{
    memset(buf, 0, nbuf * kSS);
    while (count) {
        UINT n = count < nbuf ? count : nbuf;
        if (disk_write(fs->drv, buf, sect, n) != RES_OK) return FR_DISK_ERR;
        sect += n;
        count -= n;
    }
    return FR_OK;
}

// Both layouts share one set of extended fields at different offsets, so ext selects the base and
// the rest is relative to it. Fields left at zero carry meaning: parse_bpb takes a zero 16-bit FAT
// size as FAT32, and a zero 16-bit total as a sign to read the 32-bit one.
void build_boot_sector(BYTE* b, const Layout& l, LBA_t base, LBA_t sz)
{
    bool fat32 = l.type == FS_FAT32;
    memset(b, 0, kSS);
    // Each jump lands on the boot code at ext + 26: 2 + 0x3C = 62 = 36 + 26 for FAT12/16, and 2 +
    // 0x58 = 90 = 64 + 26 for FAT32. Moving the code means changing these bytes.
    static constexpr BYTE kJump[2][3] = {{0xEB, 0x3C, 0x90}, {0xEB, 0x58, 0x90}};
    memcpy(b, kJump[fat32], 3);
    memcpy(b + 3, "MSDOS5.0", 8);
    st16(b + BPB_BytsPerSec, kSS);
    b[BPB_SecPerClus] = BYTE(l.csize);
    st16(b + BPB_RsvdSecCnt, WORD(l.nrsv));
    b[BPB_NumFATs] = 2;
    st16(b + BPB_RootEntCnt, WORD(l.nroot));
    if (sz < 0x10000) st16(b + BPB_TotSec16, WORD(sz));
    else st32(b + BPB_TotSec32, sz);
    b[BPB_Media] = 0xF8;
    st16(b + BPB_SecPerTrk, 63);
    st16(b + BPB_NumHeads, 255);
    st32(b + BPB_HiddSec, base);
    // Indexed by the type value, so the order has to follow the FS_ constants. Each string fills
    // its 8-byte field with spaces and no terminator is copied.
    static constexpr const char* kType[4] = {"", "FAT12   ", "FAT16   ", "FAT32   "};
    UINT ext = fat32 ? BS_DrvNum32 : BS_DrvNum;
    if (fat32) {
        st32(b + BPB_FATSz32, l.fsize);
        st32(b + BPB_RootClus32, 2);
        st16(b + BPB_FSInfo32, 1);
        st16(b + BPB_BkBootSec32, 6);
    } else {
        st16(b + BPB_FATSz16, WORD(l.fsize));
    }
    b[ext] = 0x80;
    b[ext + 2] = 0x29;
    st32(b + ext + 3, make_volid());
    memcpy(b + ext + 7, "NO NAME    ", 11);
    memcpy(b + ext + 18, kType[l.type], 8);
    // A two-byte jump to itself.
    b[ext + 26] = 0xEB;   // boot code: stop
    b[ext + 27] = 0xFE;
    st16(b + BS_55AA, 0xAA55);
}

void build_fsinfo(BYTE* b, DWORD nfree)
{
    memset(b, 0, kSS);
    st32(b + FSI_LeadSig, 0x41615252);
    st32(b + FSI_StrucSig, 0x61417272);
    st32(b + FSI_Free_Count, nfree);
    st32(b + FSI_Nxt_Free, 2);
    st16(b + BS_55AA, 0xAA55);
}

FRESULT put_sector(FATFS* fs, const BYTE* b, LBA_t sect)
{
    return disk_write(fs->drv, b, sect, 1) == RES_OK ? FR_OK : FR_DISK_ERR;
}

// Zeroing the reserved area also wipes the boot sector at base, so an earlier volume there stops
// being recognised before its FATs are touched. The new one is left to f_mkfs.
FRESULT write_reserved(FATFS* fs, BYTE* buf, UINT nbuf, const Layout& l, LBA_t base, LBA_t sz)
{
    FRESULT res = write_zeros(fs, buf, nbuf, base, l.nrsv);
    if (res != FR_OK) return res;
    if (l.type == FS_FAT32) {
        // One cluster fewer than the total, because the root directory already occupies cluster 2.
        build_fsinfo(buf, l.nclst - 1);
        if ((res = put_sector(fs, buf, base + 1)) != FR_OK || (res = put_sector(fs, buf, base + 7)) != FR_OK) return res;
        build_boot_sector(buf, l, base, sz);
        if ((res = put_sector(fs, buf, base + 6)) != FR_OK) return res;
    }
    return FR_OK;
}

FRESULT write_fats(FATFS* fs, BYTE* buf, UINT nbuf, const Layout& l, LBA_t fatbase)
{
    for (UINT i = 0; i < 2; i++) {
        LBA_t start = fatbase + i * l.fsize;
        // The zero fill starts at the second sector; the first is built in the same buffer
        // afterwards and written on its own.
        FRESULT res = write_zeros(fs, buf, nbuf, start + 1, l.fsize - 1);
        if (res != FR_OK) return res;
        memset(buf, 0, kSS);
        if (l.type == FS_FAT32) {
            st32(buf, 0x0FFFFFF8);
            st32(buf + 4, 0x0FFFFFFF);
            st32(buf + 8, 0x0FFFFFFF);   // the root directory's cluster
        } else {
            // The reserved entries 0 and 1 take three bytes on FAT12 and four on FAT16. The fourth
            // byte has to stay zero on FAT12, since it belongs to the entry of cluster 2, which is
            // free.
            st32(buf, l.type == FS_FAT12 ? 0x00FFFFF8 : 0xFFFFFFF8);
        }
        if ((res = put_sector(fs, buf, start)) != FR_OK) return res;
    }
    return FR_OK;
}

// Replaces the whole of sector 0 with a table of one entry; the other three stay zero. f_mkfs
// calls it only when the whole disk is being partitioned.
FRESULT write_partition_table(FATFS* fs, BYTE* buf, const Layout& l, LBA_t base, LBA_t sz)
{
    memset(buf, 0, kSS);
    BYTE* pte = buf + MBR_Table;
    pte[1] = 0xFE;   // CHS fields unused: the maximum
    pte[2] = 0xFF;
    pte[3] = 0xFF;
    pte[PTE_System] = l.type == FS_FAT32 ? 0x0C : l.type == FS_FAT12 ? 0x01 : sz < 0x10000 ? 0x04 : 0x06;
    pte[5] = 0xFE;
    pte[6] = 0xFF;
    pte[7] = 0xFF;
    st32(pte + PTE_StLba, base);
    st32(pte + PTE_SizLba, sz);
    st16(buf + BS_55AA, 0xAA55);
    return put_sector(fs, buf, 0);
}

// Where the volume goes: inside partition `part`, on the whole disk, or after a new table.
FRESULT volume_place(FATFS* fs, BYTE* buf, BYTE opt, LBA_t disk, LBA_t* base, LBA_t* sz)
{
    if (fs->part > 4) return FR_INVALID_DRIVE;
    if (fs->part) {
        if (disk_read(fs->drv, buf, 0, 1) != RES_OK) return FR_DISK_ERR;
        // Partitions count from 1 and entries are 16 bytes: part 3 is at 446 + 32 = 478.
        const BYTE* pte = buf + MBR_Table + 16 * (fs->part - 1);
        *base = ld32(pte + PTE_StLba);
        *sz = ld32(pte + PTE_SizLba);
        // Comparing sz with the space left after base avoids the overflow that base + sz could
        // have. The left-to-right order matters, as the subtraction needs base < disk.
        bool ok = ld16(buf + BS_55AA) == 0xAA55 && pte[PTE_System] && *sz && *base < disk && *sz <= disk - *base;
        return ok ? FR_OK : FR_MKFS_ABORTED;
    }
    *base = (opt & FM_SFD) ? 0 : kPartStart;
    if (disk <= *base) return FR_MKFS_ABORTED;
    *sz = disk - *base;
    return FR_OK;
}

}  // namespace

extern "C" FRESULT f_mkfs(FATFS* fs, BYTE opt, DWORD au, void* work, UINT len)
{
    VolumeHold hold(fs);
    if (!fs) return FR_INVALID_OBJECT;
    if (!work || len < kSS) return FR_NOT_ENOUGH_CORE;
    if (!(opt & (FM_FAT | FM_FAT32))) return FR_INVALID_PARAMETER;
    UINT au_sect = au / kSS;
    // The caller gives bytes, the layouts count sectors. A single set bit makes a power of two: 8
    // & 7 is 0, but 12 & 11 is 8 and is refused. Zero leaves the choice to the layout.
    if (au && (au % kSS || au_sect > 128 || (au_sect & (au_sect - 1)))) return FR_INVALID_PARAMETER;
    // From here the old mount is gone, even if the format fails: the new id retires open files,
    // and the zero type makes the next enter mount afresh and drop the window. The argument checks
    // above leave a mounted volume alone.
    fs->fs_type = 0;
    fs->id++;
    DSTATUS stat = 0;
    if (disk_ioctl(fs->drv, IOCTL_INIT, &stat) != RES_OK || (stat & STA_NOINIT)) return FR_NOT_READY;
    if (stat & STA_PROTECT) return FR_WRITE_PROTECTED;
    LBA_t disk = 0;
    if (disk_ioctl(fs->drv, GET_SECTOR_COUNT, &disk) != RES_OK || disk == 0) return FR_DISK_ERR;
    BYTE* buf = static_cast<BYTE*>(work);
    UINT nbuf = len / kSS;
    LBA_t base, sz;
    FRESULT res = volume_place(fs, buf, opt, disk, &base, &sz);
    if (res != FR_OK) return res;
    Layout l;
    // With both types allowed the size decides, and with one allowed it is used whatever the size.
    // The other type is not tried if the layout fails.
    bool want32 = (opt & FM_FAT32) && (!(opt & FM_FAT) || sz >= kFat32From);
    bool fits = want32 ? layout_fat32(sz, au_sect, &l) : layout_fat16(sz, au_sect, &l);
    if (!fits) return FR_MKFS_ABORTED;
    LBA_t fatbase = base + l.nrsv;
    LBA_t rootstart = fatbase + 2 * l.fsize;
    // The root directory follows the FATs in both cases: on FAT32 it is the first data cluster,
    // otherwise a fixed area of 32 sectors when a sector is 512 bytes.
    DWORD rootlen = l.type == FS_FAT32 ? l.csize : l.nroot * SZDIRE / kSS;
    if ((res = write_reserved(fs, buf, nbuf, l, base, sz)) != FR_OK) return res;
    if ((res = write_fats(fs, buf, nbuf, l, fatbase)) != FR_OK) return res;
    if ((res = write_zeros(fs, buf, nbuf, rootstart, rootlen)) != FR_OK) return res;
    if (!fs->part && !(opt & FM_SFD) && (res = write_partition_table(fs, buf, l, base, sz)) != FR_OK) return res;
    // The boot sector goes last: until it is there, the old volume is gone but no half-made one shows.
    build_boot_sector(buf, l, base, sz);
    if ((res = put_sector(fs, buf, base)) != FR_OK) return res;
    return disk_ioctl(fs->drv, CTRL_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
}
