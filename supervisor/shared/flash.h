// The drive's flash as a device of 512-byte blocks, and the virtual disk that
// puts a synthesized master boot record in front of it.
//
// Block numbers of supervisor_flash_read_blocks/write_blocks are filesystem
// blocks (block 0 = partition offset 0); the virtual disk's block 0 is the boot
// record and its block b >= 1 is filesystem block b - 1. Results: 0 success,
// 1 failure. Every call may come from the main thread or the USB mass-storage
// thread; one mutex serialises them.
#pragma once

#include <cstdint>

struct fs_user_mount_t;

void supervisor_flash_init();
uint32_t supervisor_flash_get_block_size();
uint32_t supervisor_flash_get_block_count();
uint32_t supervisor_flash_read_blocks(uint8_t* dest, uint32_t block, uint32_t count);
uint32_t supervisor_flash_write_blocks(const uint8_t* src, uint32_t block, uint32_t count);

// True when every filesystem block reads as erased flash (nothing was ever
// written, or everything was erased).
bool supervisor_flash_is_blank();

// Write back the cached page (keeping, or freeing, the RAM buffers); false when
// the page could not be written back, which keeps its data cached and dirty.
bool port_internal_flash_flush();
bool supervisor_flash_release_cache();

// Before a software reset: waits for any page rewrite in progress, writes the
// cache back and keeps the device locked, so the reset never lands inside a
// rewrite. Nothing may use the device afterwards. In interrupt context, where
// the lock cannot be waited for, a thread that holds it carries out the
// flush and the reset when it lets go; the call then never returns.
void supervisor_flash_prepare_for_reset();

// The lazy flush: the first mark after a flush holds the supervisor tick until
// a successful flush.
void supervisor_flash_mark_dirty();
bool supervisor_flash_flush();

// Virtual disk.
void supervisor_flash_init_vfs(fs_user_mount_t* mount);
int flash_read_blocks(void* self, uint8_t* dest, uint32_t block, uint32_t count);
int flash_write_blocks(void* self, const uint8_t* src, uint32_t block, uint32_t count);
bool flash_ioctl(void* self, uint32_t op, uint32_t arg, uint32_t* out);
