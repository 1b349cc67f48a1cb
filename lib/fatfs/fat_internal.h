/*
 * What the FAT layer's files share: on-disk field offsets, the sector window,
 * cluster chains, names and directory walks.
 *
 * Every sector the layer touches for metadata passes through the volume's
 * one-sector window (fs->win); a dirty window is written back before another
 * sector is loaded, and a FAT sector is written to both FAT copies. Cluster
 * numbers read from disk are checked before use: a value outside
 * [2, n_fatent) that is not an end mark is FR_INT_ERR, and walks along a chain
 * carry an FF_WALK mark that catches loops.
 */
#pragma once

#include "lib/fatfs/fatfs.h"

#include <string.h>

namespace tn_fat {

constexpr UINT kSS = FF_SECTOR_SIZE;
constexpr LBA_t kNoSector = 0xFFFFFFFF;
constexpr DWORD kChainEnd = 0xFFFFFFFF;   // fat_get's answer for an end mark
constexpr DWORD kNoOffset = 0xFFFFFFFF;
constexpr DWORD kMaxDirBytes = 65536u * 32u;

// Boot sector fields.
enum : UINT {
    BPB_BytsPerSec = 11, BPB_SecPerClus = 13, BPB_RsvdSecCnt = 14, BPB_NumFATs = 16,
    BPB_RootEntCnt = 17, BPB_TotSec16 = 19, BPB_Media = 21, BPB_FATSz16 = 22,
    BPB_SecPerTrk = 24, BPB_NumHeads = 26, BPB_HiddSec = 28, BPB_TotSec32 = 32,
    BS_DrvNum = 36, BS_BootSig = 38, BS_VolID = 39, BS_VolLab = 43, BS_FilSysType = 54,
    BPB_FATSz32 = 36, BPB_ExtFlags32 = 40, BPB_FSVer32 = 42, BPB_RootClus32 = 44,
    BPB_FSInfo32 = 48, BPB_BkBootSec32 = 50, BS_DrvNum32 = 64, BS_BootSig32 = 66,
    BS_VolID32 = 67, BS_VolLab32 = 71, BS_FilSysType32 = 82, BS_55AA = 510,
    MBR_Table = 446, PTE_System = 4, PTE_StLba = 8, PTE_SizLba = 12,
    FSI_LeadSig = 0, FSI_StrucSig = 484, FSI_Free_Count = 488, FSI_Nxt_Free = 492,
};

// Directory entry fields.
enum : UINT {
    DIR_Name = 0, DIR_Attr = 11, DIR_NTres = 12, DIR_CrtTime10 = 13, DIR_CrtTime = 14,
    DIR_CrtDate = 16, DIR_LstAccDate = 18, DIR_FstClusHI = 20, DIR_ModTime = 22,
    DIR_ModDate = 24, DIR_FstClusLO = 26, DIR_FileSize = 28, SZDIRE = 32,
    LDIR_Ord = 0, LDIR_Attr = 11, LDIR_Type = 12, LDIR_Chksum = 13, LDIR_FstClusLO = 26,
};

constexpr BYTE AM_LFN = 0x0F;
constexpr BYTE AM_MASK = 0x3F;
constexpr BYTE DDEM = 0xE5;       // deleted entry
constexpr BYTE LLEF = 0x40;       // last long-name entry
constexpr BYTE NT_BODY = 0x08;    // NTres: lower-case body / extension
constexpr BYTE NT_EXT = 0x10;

// Flags in Name::sfn[11].
constexpr BYTE NS_LOSS = 0x01;    // the 8.3 form lost something: needs a numeric tail
constexpr BYTE NS_LFN = 0x02;     // needs long-name entries
constexpr BYTE NS_LAST = 0x04;    // last segment of the path
constexpr BYTE NS_BODY = 0x08;
constexpr BYTE NS_EXT = 0x10;
constexpr BYTE NS_DOT = 0x20;     // "." or ".."
constexpr BYTE NS_NONAME = 0x80;  // the path named its start directory itself

inline WORD ld16(const BYTE* p) { return WORD(p[0] | (p[1] << 8)); }
inline DWORD ld32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
inline void st16(BYTE* p, WORD v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); }
inline void st32(BYTE* p, DWORD v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); p[2] = BYTE(v >> 16); p[3] = BYTE(v >> 24); }

// The volume an open file or directory is on, for its lock; null when none.
inline FATFS* volume_of(const FIL* fp) { return fp ? fp->fs : nullptr; }
inline FATFS* volume_of(const FF_DIR* dp) { return dp ? dp->fs : nullptr; }

// Volume (fat_volume.cpp).
FRESULT enter(FATFS* fs, bool write);
// Sector transfers of a volume. A failure unmounts it: nothing later is
// served from the window or from a file's sector that the disk may no longer
// back (a card pulled out), the next mount retires every open file and
// directory, and the next call mounts again, which fails while the disk does.
bool disk_in(FATFS* fs, BYTE* buf, LBA_t sect, UINT n);
bool disk_out(FATFS* fs, const BYTE* buf, LBA_t sect, UINT n);
// Whether the volume is mounted and its disk still there; a disk that has
// gone unmounts it as a failed transfer does. Open files and directories
// ask it on every call, so none reads on from its buffer after the disk left.
bool volume_present(FATFS* fs);
FRESULT move_window(FATFS* fs, LBA_t sect);
FRESULT sync_window(FATFS* fs);
FRESULT sync_fs(FATFS* fs);
inline LBA_t clust2sect(const FATFS* fs, DWORD clst) { return fs->database + (clst - 2) * fs->csize; }
inline DWORD cluster_bytes(const FATFS* fs) { return DWORD(fs->csize) * kSS; }
inline DWORD fat_type_root(const FATFS* fs) { return fs->fs_type == FS_FAT32 ? fs->dirbase : 0; }

// Chains (fat_chain.cpp).
FRESULT fat_get(FATFS* fs, DWORD clst, DWORD* val);   // 0 free, kChainEnd, or the next cluster
FRESULT fat_put(FATFS* fs, DWORD clst, DWORD val);    // val kChainEnd writes an end mark
void walk_start(FF_WALK* w, DWORD clst);
FRESULT chain_step(FATFS* fs, FF_WALK* w, DWORD clst, DWORD* next);   // next kChainEnd at the end
FRESULT chain_grow(FATFS* fs, DWORD prev, bool zero, DWORD* added);   // added 0: the volume is full
FRESULT chain_free(FATFS* fs, DWORD clst, DWORD prev);
FRESULT cluster_clear(FATFS* fs, DWORD clst);

// Unicode (fat_unicode.cpp).
WCHAR wtoupper(WCHAR c);
WCHAR oem_to_uni(BYTE c);
BYTE uni_to_oem(WCHAR upper);   // 0 when the code page has no such character
UINT utf8_decode(const TCHAR* s, DWORD* cp);   // bytes used, 0 when malformed
UINT utf8_encode(DWORD cp, TCHAR* out);        // at most 4 bytes
// UTF-16 to NUL-terminated UTF-8; false when it does not fit in size bytes.
bool utf16_to_utf8(const WCHAR* s, UINT len, TCHAR* out, UINT size);

// Names and directories (fat_dir.cpp).
struct Name {
    WCHAR lfn[FF_MAX_LFN + 1];
    UINT len;
    BYTE sfn[12];
};

enum class Scan { Read, Find, Label };

DWORD entry_cluster(const FATFS* fs, const BYTE* e);
void entry_set_cluster(const FATFS* fs, BYTE* e, DWORD clst);
inline BYTE* dir_entry(FF_DIR* dp) { return dp->fs->win + dp->dptr % kSS; }
FRESULT dir_start(FF_DIR* dp, FATFS* fs, DWORD sclust);
FRESULT dir_seek(FF_DIR* dp, DWORD ofs);
FRESULT dir_next(FF_DIR* dp, bool stretch);
FRESULT dir_scan(FF_DIR* dp, Name* nb, Scan mode);   // leaves the window on the entry
FRESULT dir_register(FF_DIR* dp, Name* nb);          // dp: the directory; ends on the new entry
FRESULT dir_remove(FF_DIR* dp);
FRESULT dir_parent(FATFS* fs, DWORD clst, DWORD* parent);
FRESULT follow_path(FF_DIR* dp, FATFS* fs, const TCHAR* path, Name* nb);
void entry_info(FF_DIR* dp, const Name* nb, FILINFO* fno);
BYTE sfn_sum(const BYTE* sfn);

// Open files hold their directory entry (fat_hold.cpp), named by its sector
// and offset on a mount of a volume: a writer holds it alone, readers share
// it. Unlink and rename refuse a held entry, so no open file ever writes
// through an entry, or into clusters, that were given to another.
FRESULT entry_may_hold(const FATFS* fs, LBA_t sect, UINT ofs, bool write);   // FR_LOCKED, FR_TOO_MANY_OPEN_FILES
void entry_hold(const FATFS* fs, LBA_t sect, UINT ofs, bool write);          // after entry_may_hold said yes
void entry_release(const FIL* fp);
bool entry_held(const FATFS* fs, LBA_t sect, UINT ofs);

}  // namespace tn_fat
