/*
 * The volume's lock: a mutex of the RTOS in the volume record. The kernel's
 * mutex is recursive for its owner, which lets a public call that runs
 * another (f_close's f_sync, the zero fill of a seek past the end) hold it
 * at both levels. It waits for ever: every holder's work is bounded by disk
 * calls, none of which takes a volume's lock. A Python block device that
 * raises leaves a call without unlocking; only the main thread ever uses
 * such a volume, and the lock is recursive, so nothing waits on it.
 */
#include "lib/fatfs/fatfs.h"

extern "C" void f_volume_init(FATFS* fs, void* drv, BYTE part)
{
    fs->drv = drv;
    fs->part = part;
    k_mutex_init(&fs->lock);
}

extern "C" void f_volume_lock(FATFS* fs)
{
    k_mutex_lock(&fs->lock, K_FOREVER);
}

extern "C" void f_volume_unlock(FATFS* fs)
{
    k_mutex_unlock(&fs->lock);
}
