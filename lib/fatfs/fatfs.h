/*
 * FAT12/16/32 filesystem with long names, driven through block callbacks.
 *
 * A volume is a FATFS record that the caller owns; before the first call it
 * gives it (f_volume_init) `drv` (handed back to every disk callback) and
 * `part` (0: the whole disk, a FAT boot sector or the first FAT partition of
 * a partition table; 1-4: that entry of the disk's partition table). Every
 * path call takes the volume first, so any number of volumes work at once;
 * each keeps its own current directory. A volume that is not yet mounted is
 * mounted on the first call that needs it.
 *
 * Names are UTF-8. Lookups ignore case; a name that does not fit 8.3 gets long
 * name entries and a short alias with a numeric tail. Sectors are 512 bytes.
 *
 * Nothing here allocates: every buffer lives in the caller's records. A volume
 * that does not add up (bad boot sector, chains that loop or leave the FAT)
 * gives FR_NO_FILESYSTEM or FR_INT_ERR, never an access outside the volume.
 *
 * Writes reach the disk in the order data, FAT, directory entry: a file's
 * entry is rewritten only by f_sync and f_close, after its data and chain.
 *
 * Each volume has a lock (fat_lock.cpp, over an RTOS mutex). Every call below
 * that touches a volume holds it for the whole call; it is recursive, so a
 * call made inside another never waits for itself. Code that reaches a
 * volume's disk or window beside these calls, from another thread, holds it
 * too (tn_fat::VolumeHold). Lock order: a volume's lock, then whatever the
 * disk callbacks lock; a disk callback never takes a volume's lock.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "zephyr/kernel.h"

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef uint16_t WCHAR;
typedef char TCHAR;   // UTF-8
typedef DWORD LBA_t;
typedef DWORD FSIZE_t;

#define FF_SECTOR_SIZE 512
#define FF_MAX_LFN 255
#define FF_LFN_BUF 255   // bytes of a FILINFO name, the NUL excluded
#define FF_SFN_BUF 36  // bytes of an 8.3 name in UTF-8, the NUL excluded

typedef enum {
    FR_OK = 0,
    FR_DISK_ERR,
    FR_INT_ERR,
    FR_NOT_READY,
    FR_NO_FILE,
    FR_NO_PATH,
    FR_INVALID_NAME,
    FR_DENIED,
    FR_EXIST,
    FR_INVALID_OBJECT,
    FR_WRITE_PROTECTED,
    FR_INVALID_DRIVE,
    FR_NOT_ENABLED,
    FR_NO_FILESYSTEM,
    FR_MKFS_ABORTED,
    FR_TIMEOUT,
    FR_LOCKED,
    FR_NOT_ENOUGH_CORE,
    FR_TOO_MANY_OPEN_FILES,
    FR_INVALID_PARAMETER,
} FRESULT;

// Open modes.
#define FA_READ 0x01
#define FA_WRITE 0x02
#define FA_OPEN_EXISTING 0x00
#define FA_CREATE_NEW 0x04
#define FA_CREATE_ALWAYS 0x08
#define FA_OPEN_ALWAYS 0x10
#define FA_OPEN_APPEND 0x30

// f_mkfs format options.
#define FM_FAT 0x01
#define FM_FAT32 0x02
#define FM_EXFAT 0x04   // accepted in FM_ANY, never chosen
#define FM_ANY 0x07
#define FM_SFD 0x08     // no partition table on a whole disk

// Volume types.
#define FS_FAT12 1
#define FS_FAT16 2
#define FS_FAT32 3

// Attributes.
#define AM_RDO 0x01
#define AM_HID 0x02
#define AM_SYS 0x04
#define AM_VOL 0x08
#define AM_DIR 0x10
#define AM_ARC 0x20

// f_lseek offset that builds the fast-seek cluster map in fp->cltbl.
#define CREATE_LINKMAP ((FSIZE_t)0 - 1)

// Disk callbacks' results and status bits.
typedef enum { RES_OK = 0, RES_ERROR, RES_WRPRT, RES_NOTRDY, RES_PARERR } DRESULT;
typedef BYTE DSTATUS;
#define STA_NOINIT 0x01
#define STA_NODISK 0x02
#define STA_PROTECT 0x04

// disk_ioctl requests. IOCTL_INIT and IOCTL_STATUS store a DSTATUS in the buffer.
#define CTRL_SYNC 0
#define GET_SECTOR_COUNT 1   // LBA_t
#define GET_SECTOR_SIZE 2    // WORD
#define GET_BLOCK_SIZE 3     // DWORD, erase block in sectors
#define CTRL_TRIM 4
#define IOCTL_INIT 5
#define IOCTL_STATUS 6

typedef struct {
    void* drv;          // the caller's device handle
    BYTE part;          // partition to use, see above
    BYTE fs_type;       // 0 while not mounted
    BYTE n_fats;
    BYTE wflag;         // win differs from the disk
    BYTE fsi_flag;      // FSInfo needs writing
    WORD id;            // bumped on each mount; stale files and directories see it
    WORD n_rootdir;     // FAT12/16 root entries
    WORD csize;         // sectors per cluster
    DWORD last_clst;    // allocation hint
    DWORD free_clst;    // free clusters, 0xFFFFFFFF when unknown
    DWORD cdir;         // current directory's cluster, 0 = root
    DWORD n_fatent;     // clusters + 2
    DWORD fsize;        // sectors per FAT
    LBA_t volbase;      // boot sector
    LBA_t fatbase;      // first FAT sector
    LBA_t dirbase;      // root directory: sector (FAT12/16) or cluster (FAT32)
    LBA_t database;     // first data sector
    LBA_t n_sect;       // sectors of the volume
    LBA_t winsect;      // sector in win, 0xFFFFFFFF for none
    k_mutex lock;       // see f_volume_init
    BYTE win[FF_SECTOR_SIZE];
} FATFS;

// The walk along a cluster chain remembers a mark for loop detection.
typedef struct {
    DWORD mark;
    DWORD span;
    DWORD steps;
} FF_WALK;

typedef struct {
    FATFS* fs;
    WORD id;
    BYTE attr;
    BYTE flag;
    BYTE err;           // a failed operation's code, kept until close
    FSIZE_t fptr;
    FSIZE_t objsize;
    DWORD sclust;
    DWORD clust;        // cluster of fptr (or the one before, at a cluster boundary)
    LBA_t sect;         // sector in buf, 0 for none
    LBA_t dir_sect;     // sector and offset of the directory entry
    UINT dir_ofs;
    DWORD* cltbl;       // fast-seek map: [0] = its size in words, then (count, cluster) pairs, 0
    FF_WALK walk;
    BYTE buf[FF_SECTOR_SIZE];
} FIL;

typedef struct {
    FATFS* fs;
    WORD id;
    DWORD sclust;       // 0: the FAT12/16 root
    DWORD dptr;         // byte offset of the current entry
    DWORD clust;
    LBA_t sect;         // 0: at the end
    DWORD blk_ofs;      // offset of the entry's first long-name entry, 0xFFFFFFFF for none
    BYTE fn[12];        // the 8.3 name and its flags
    FF_WALK walk;
} FF_DIR;

typedef struct {
    FSIZE_t fsize;
    WORD fdate;         // bits 15-9 year - 1980, 8-5 month, 4-0 day
    WORD ftime;         // bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
    BYTE fattrib;
    TCHAR altname[FF_SFN_BUF + 1];
    TCHAR fname[FF_LFN_BUF + 1];   // the short name when the long one does not fit
} FILINFO;

#ifdef __cplusplus
extern "C" {
#endif

// Sets up a zeroed volume record: its device, its partition and its lock.
// Once, before any other call on the volume.
void f_volume_init(FATFS* fs, void* drv, BYTE part);
void f_volume_lock(FATFS* fs);
void f_volume_unlock(FATFS* fs);

FRESULT f_mount(FATFS* fs);
FRESULT f_mkfs(FATFS* fs, BYTE opt, DWORD au, void* work, UINT len);
FRESULT f_setlabel(FATFS* fs, const TCHAR* label);
FRESULT f_getlabel(FATFS* fs, TCHAR* label, DWORD* vsn);   // label: 34 bytes or NULL
FRESULT f_getfree(FATFS* fs, DWORD* nclst);

FRESULT f_open(FATFS* fs, FIL* fp, const TCHAR* path, BYTE mode);
FRESULT f_read(FIL* fp, void* buff, UINT btr, UINT* br);
FRESULT f_write(FIL* fp, const void* buff, UINT btw, UINT* bw);
FRESULT f_lseek(FIL* fp, FSIZE_t ofs);
FRESULT f_truncate(FIL* fp);
FRESULT f_sync(FIL* fp);
FRESULT f_close(FIL* fp);

FRESULT f_opendir(FATFS* fs, FF_DIR* dp, const TCHAR* path);
FRESULT f_readdir(FF_DIR* dp, FILINFO* fno);   // fno NULL rewinds; the end gives an empty name
FRESULT f_closedir(FF_DIR* dp);
FRESULT f_stat(FATFS* fs, const TCHAR* path, FILINFO* fno);
FRESULT f_mkdir(FATFS* fs, const TCHAR* path);
FRESULT f_unlink(FATFS* fs, const TCHAR* path);
FRESULT f_rename(FATFS* fs, const TCHAR* path_old, const TCHAR* path_new);
FRESULT f_chdir(FATFS* fs, const TCHAR* path);
FRESULT f_getcwd(FATFS* fs, TCHAR* buff, UINT len);
FRESULT f_utime(FATFS* fs, const TCHAR* path, const FILINFO* fno);

#define f_size(fp) ((fp)->objsize)
#define f_tell(fp) ((fp)->fptr)
#define f_eof(fp) ((fp)->fptr == (fp)->objsize)

// Supplied by the firmware.
DRESULT disk_read(void* drv, BYTE* buff, LBA_t sector, UINT count);
DRESULT disk_write(void* drv, const BYTE* buff, LBA_t sector, UINT count);
DRESULT disk_ioctl(void* drv, BYTE cmd, void* buff);
DWORD get_fattime(void);
DWORD make_volid(void);

#ifdef __cplusplus
}

namespace tn_fat {

// Holds a volume's lock for a scope; a null volume holds nothing.
class VolumeHold {
public:
    explicit VolumeHold(FATFS* fs) : fs_(fs) {
        if (fs_) f_volume_lock(fs_);
    }
    ~VolumeHold() {
        if (fs_) f_volume_unlock(fs_);
    }
    VolumeHold(const VolumeHold&) = delete;
    VolumeHold& operator=(const VolumeHold&) = delete;

private:
    FATFS* fs_;
};

}  // namespace tn_fat
#endif
