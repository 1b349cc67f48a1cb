// The flash block device and its one-page write-back cache.
//
// NOR flash erases only whole pages, so a 512-byte block is rewritten by
// caching its page, changing the block there and writing the page back later
// (read, erase, write). The last page of the partition is scratch: it holds the
// cached page when RAM for the cache cannot be had. Blocks that land on erased
// flash outside the cached page are written straight through.
//
// Invariants, all under `mutex`:
// - `current_page` is the cached page or `no_page`; `row_flags[slot]` tells,
//   per block of that page, whether its content is in the cache, differs from
//   flash, or is all erased (and so need not be written back);
// - a dirty block is dropped only after the page holding it was written back:
//   a failed write-back leaves the page cached and dirty, and is reported;
// - in scratch mode a block's slot in the scratch page is programmed at most
//   once between two erases of the scratch page (cached == programmed); only
//   the record below may later go over erased bytes of a slot;
// - once a reset has taken the device, nothing releases it; a reset asked for
//   in interrupt context while a thread holds it is done by that thread on
//   its way out of the lock, after its operation is complete.
//
// Power safety: a page rewritten from RAM is first copied whole into the
// scratch page together with a record naming it (the record takes the place
// of 16 equal bytes of the page, which it remembers, and carries a CRC of the
// page), then the page is erased and written, then the record is zeroed. A
// start-up that finds a valid record finishes the interrupted rewrite. Pages
// without 16 equal bytes at a 16-byte boundary (rare outside file data) are
// rewritten without that protection. The scratch-page cache gets the same
// record over 16 erased bytes of its image, when it has them.
#include "supervisor/shared/flash.h"

#include <atomic>
#include <cstring>

#include "lib/inflate/inflate.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"
#include "zephyr/kernel.h"
#include "zephyr/storage/flash_map.h"
#include "zephyr/sys/printk.h"

namespace {

constexpr uint32_t block_size = 512;
constexpr uint32_t no_page = 0xFFFFFFFF;
constexpr uint8_t row_cached = 0x01;
constexpr uint8_t row_dirty = 0x02;
constexpr uint8_t row_erased = 0x04;

const flash_area* filesystem_area = nullptr;
uint8_t erase_value = 0xFF;
uint32_t page_size = 0;
uint32_t blocks_per_page = 0;
uint32_t page_mask = 0;
uint32_t scratch_page_address = 0;
uint32_t filesystem_size = 0;
uint32_t current_page = no_page;
uint8_t** flash_cache_table = nullptr;
uint8_t* row_flags = nullptr;
k_mutex mutex;
std::atomic<bool> filesystem_dirty{false};
bool journal_usable = false;

struct journal_record {
    uint32_t magic;
    uint32_t page;          // partition offset of the page being rewritten
    uint16_t run_offset;    // where in the page the record stands
    uint8_t run_value;      // the byte the record stands in for
    uint8_t reserved;
    uint32_t crc;           // of the page (run restored) and its address
};
static_assert(sizeof(journal_record) == 16);
constexpr uint32_t journal_magic = 0x314A4E54;
constexpr uint32_t journal_step = sizeof(journal_record);
// The record of the scratch-page cache, once programmed into it.
journal_record scratch_record;
bool scratch_record_written = false;

// A reset asked for in interrupt context while a thread used the device is
// carried out by that thread as it lets go (`requested`); `taken` once some
// context holds the device for good to reset.
enum class ResetHandoff : uint8_t { none, requested, taken };
std::atomic<ResetHandoff> reset_handoff{ResetHandoff::none};

class Guard {
public:
    Guard() { k_mutex_lock(&mutex, K_FOREVER); }
    ~Guard() {
        if (reset_handoff == ResetHandoff::requested) {
            reset_cpu();
        }
        k_mutex_unlock(&mutex);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

void log_access(uint32_t address, uint32_t length) {
    printk("  address %x length %d\n", static_cast<unsigned>(address), static_cast<int>(length));
}

bool read_flash(uint32_t address, uint8_t* buffer, uint32_t length) {
    int err = flash_area_read(filesystem_area, address, buffer, length);
    if (err != 0) {
        printk("flash read failed: %d\n", err);
        log_access(address, length);
    }
    return err == 0;
}

bool write_flash(uint32_t address, const uint8_t* buffer) {
    int err = flash_area_write(filesystem_area, address, buffer, block_size);
    if (err != 0) {
        printk("flash write failed: %d\n", err);
        log_access(address, block_size);
    }
    return err == 0;
}

bool erase_page(uint32_t address) {
    int err = flash_area_erase(filesystem_area, address, page_size);
    if (err != 0) {
        printk("Erase of %d failed: %d\n", static_cast<int>(address), err);
    }
    return err == 0;
}

bool all_erased(const uint8_t* p, uint32_t length) {
    for (uint32_t i = 0; i < length; i++) {
        if (p[i] != erase_value) {
            return false;
        }
    }
    return true;
}

// A failed read counts as not erased, which only costs a page rewrite.
bool block_erased(uint32_t address) {
    uint8_t head[4];
    if (!read_flash(address, head, sizeof head) || !all_erased(head, sizeof head)) {
        return false;
    }
    uint8_t block[block_size];
    return read_flash(address, block, block_size) && all_erased(block, block_size);
}

bool copy_block(uint32_t from, uint32_t to) {
    uint8_t block[block_size];
    return read_flash(from, block, block_size) && write_flash(to, block);
}

uint32_t slot_address(uint32_t slot) {
    return scratch_page_address + slot * block_size;
}

void clear_row_flags() {
    memset(row_flags, 0, blocks_per_page);
}

void release_ram_cache() {
    for (uint32_t i = 0; i < blocks_per_page && flash_cache_table[i]; i++) {
        port_free(flash_cache_table[i]);
    }
    port_free(flash_cache_table);
    flash_cache_table = nullptr;
    current_page = no_page;
    clear_row_flags();
}

bool page_is_dirty() {
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (row_flags[i] & row_dirty) {
            return true;
        }
    }
    return false;
}

// Fills every block not yet cached from flash, so the page can be erased.
bool fill_ram_cache() {
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (row_flags[i] & row_cached) {
            continue;
        }
        if (!read_flash(current_page + i * block_size, flash_cache_table[i], block_size)) {
            return false;
        }
        row_flags[i] |= row_cached;
        if (all_erased(flash_cache_table[i], block_size)) {
            row_flags[i] |= row_erased;
        }
    }
    return true;
}

// The page's CRC as the record carries it: the blocks, then the address.
template <class BlockAt>
uint32_t page_crc(uint32_t page, BlockAt block_at) {
    uint32_t crc = 0;
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        crc = tn_crc32(crc, block_at(i), block_size);
    }
    uint8_t address[4] = {uint8_t(page), uint8_t(page >> 8), uint8_t(page >> 16), uint8_t(page >> 24)};
    return tn_crc32(crc, address, sizeof address);
}

bool equal_run(const uint8_t* p) {
    for (uint32_t i = 1; i < journal_step; i++) {
        if (p[i] != p[0]) {
            return false;
        }
    }
    return true;
}

// A place for the record in the cached page, or false when there is none.
bool find_record_place(journal_record* rec) {
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        for (uint32_t at = 0; at < block_size; at += journal_step) {
            const uint8_t* p = flash_cache_table[i] + at;
            if (equal_run(p)) {
                *rec = {journal_magic, current_page, static_cast<uint16_t>(i * block_size + at), p[0], 0, 0};
                rec->crc = page_crc(current_page, [](uint32_t k) { return flash_cache_table[k]; });
                return true;
            }
        }
    }
    return false;
}

// Writes one block of a page image to `address`, with the record standing in
// its place when it falls in this block. Erased blocks need no write.
bool write_image_block(uint32_t address, const uint8_t* src, uint32_t slot, const journal_record* rec) {
    uint8_t block[block_size];
    memcpy(block, src, block_size);
    if (rec && rec->run_offset / block_size == slot) {
        memcpy(block + rec->run_offset % block_size, rec, sizeof *rec);
    }
    return all_erased(block, block_size) || write_flash(address, block);
}

bool erase_scratch() {
    scratch_record_written = false;
    return erase_page(scratch_page_address);
}

bool write_journal(journal_record* rec) {
    if (!journal_usable || !find_record_place(rec) || !erase_scratch()) {
        return false;
    }
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!write_image_block(slot_address(i), flash_cache_table[i], i, rec)) {
            return false;
        }
    }
    return true;
}

// A record left valid would undo later writes into the page at the next
// start-up, so failing to clear it fails the rewrite.
bool clear_journal(const journal_record& rec) {
    uint8_t zeros[sizeof rec] = {};
    return flash_area_write(filesystem_area, scratch_page_address + rec.run_offset, zeros, sizeof zeros) == 0;
}

// Reads scratch block `slot`, with the run that a record stands in for
// restored.
bool read_scratch_slot(const journal_record* rec, uint32_t slot, uint8_t* block) {
    if (!read_flash(slot_address(slot), block, block_size)) {
        return false;
    }
    if (rec && rec->run_offset / block_size == slot) {
        memset(block + rec->run_offset % block_size, rec->run_value, sizeof *rec);
    }
    return true;
}


bool journal_is_valid(const journal_record& rec) {
    if (rec.magic != journal_magic || rec.page % page_size != 0 || rec.page >= filesystem_size ||
        rec.run_offset % journal_step != 0 || rec.run_offset >= page_size) {
        return false;
    }
    uint8_t block[block_size];
    bool readable = true;
    uint32_t crc = page_crc(rec.page, [&](uint32_t k) {
        readable = read_scratch_slot(&rec, k, block) && readable;
        return block;
    });
    return readable && crc == rec.crc;
}

bool page_matches_journal(const journal_record& rec) {
    uint8_t want[block_size];
    uint8_t have[block_size];
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!read_scratch_slot(&rec, i, want) || !read_flash(rec.page + i * block_size, have, block_size) ||
            memcmp(want, have, block_size) != 0) {
            return false;
        }
    }
    return true;
}

bool replay_journal(const journal_record& rec) {
    if (page_matches_journal(rec)) {
        return true;
    }
    if (!erase_page(rec.page)) {
        return false;
    }
    uint8_t block[block_size];
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!read_scratch_slot(&rec, i, block) ||
            !write_image_block(rec.page + i * block_size, block, i, nullptr)) {
            return false;
        }
    }
    return true;
}

// Finishes a page rewrite that a reset or power loss interrupted.
void recover_interrupted_rewrite() {
    uint8_t block[block_size];
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!read_flash(slot_address(i), block, block_size)) {
            return;
        }
        for (uint32_t at = 0; at < block_size; at += journal_step) {
            journal_record rec;
            memcpy(&rec, block + at, sizeof rec);
            if (rec.run_offset == i * block_size + at && journal_is_valid(rec)) {
                if (replay_journal(rec)) {
                    clear_journal(rec);
                }
                return;
            }
        }
    }
}

bool write_back_ram_cache() {
    journal_record rec;
    bool journaled = write_journal(&rec);
    if (!erase_page(current_page)) {
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!(row_flags[i] & row_erased)) {
            ok = write_flash(current_page + i * block_size, flash_cache_table[i]) && ok;
        }
    }
    return ok && (!journaled || clear_journal(rec));
}

bool flush_ram_cache() {
    if (current_page == no_page || !page_is_dirty()) {
        return true;
    }
    if (!fill_ram_cache() || !write_back_ram_cache()) {
        return false;
    }
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        row_flags[i] &= static_cast<uint8_t>(~row_dirty);
    }
    return true;
}

// With the page image complete in the scratch page, a record goes over 16
// erased bytes of it (programming can still write those). An attempt counts
// as written, so a retry never computes a CRC over a half-written record.
void write_scratch_record() {
    if (scratch_record_written || !journal_usable) {
        return;
    }
    uint8_t block[block_size];
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!read_flash(slot_address(i), block, block_size)) {
            return;
        }
        for (uint32_t at = 0; at < block_size; at += journal_step) {
            if (block[at] != erase_value || !equal_run(block + at)) {
                continue;
            }
            journal_record rec = {journal_magic, current_page, static_cast<uint16_t>(i * block_size + at),
                                  erase_value, 0, 0};
            uint8_t image[block_size];
            bool readable = true;
            rec.crc = page_crc(current_page, [&](uint32_t k) {
                readable = read_scratch_slot(nullptr, k, image) && readable;
                return image;
            });
            if (!readable) {
                return;
            }
            scratch_record = rec;
            scratch_record_written = true;
            flash_area_write(filesystem_area, slot_address(i) + at, &rec, sizeof rec);
            return;
        }
    }
}

// Blocks already in their scratch slot are never copied again (a slot takes
// one program per erase), so a flush that failed half-way can be retried.
bool flush_scratch_cache() {
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (row_flags[i] & row_cached) {
            continue;
        }
        if (!copy_block(current_page + i * block_size, slot_address(i))) {
            return false;
        }
        row_flags[i] |= row_cached | row_dirty;
    }
    write_scratch_record();
    const journal_record* rec = scratch_record_written ? &scratch_record : nullptr;
    if (!erase_page(current_page)) {
        return false;
    }
    uint8_t block[block_size];
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        if (!read_scratch_slot(rec, i, block) || !write_image_block(current_page + i * block_size, block, i, nullptr)) {
            return false;
        }
    }
    if (rec && !clear_journal(*rec)) {
        return false;
    }
    scratch_record_written = false;
    current_page = no_page;
    clear_row_flags();
    return true;
}

bool flush_keep_cache(bool keep_cache) {
    if (current_page != no_page && !flash_cache_table) {
        return flush_scratch_cache();
    }
    bool ok = flush_ram_cache();
    if (ok && !keep_cache && flash_cache_table) {
        release_ram_cache();
    }
    return ok;
}

bool allocate_ram_cache() {
    if (flash_cache_table) {
        return true;
    }
    flash_cache_table = static_cast<uint8_t**>(port_malloc_zero(blocks_per_page * sizeof(uint8_t*), false));
    if (!flash_cache_table) {
        printk("Unable to allocate ram cache table\n");
        return false;
    }
    for (uint32_t i = 0; i < blocks_per_page; i++) {
        flash_cache_table[i] = static_cast<uint8_t*>(port_malloc(block_size, false));
        if (!flash_cache_table[i]) {
            printk("Unable to allocate ram cache pages\n");
            release_ram_cache();
            return false;
        }
    }
    return true;
}

bool store_in_cache(const uint8_t* src, uint32_t slot) {
    row_flags[slot] = row_cached | row_dirty;
    if (flash_cache_table) {
        memcpy(flash_cache_table[slot], src, block_size);
        return true;
    }
    return write_flash(slot_address(slot), src);
}

bool move_cache_to(uint32_t page) {
    if (current_page != no_page && !flush_keep_cache(true)) {
        return false;
    }
    if (!allocate_ram_cache() && !erase_scratch()) {
        return false;
    }
    current_page = page;
    clear_row_flags();
    return true;
}

bool write_block(const uint8_t* src, uint32_t block) {
    uint32_t address = block * block_size;
    uint32_t slot = block % blocks_per_page;
    uint32_t page = address & page_mask;
    bool in_cached_page = page == current_page;
    if (in_cached_page && (flash_cache_table || !(row_flags[slot] & row_dirty))) {
        return store_in_cache(src, slot);
    }
    bool cached = in_cached_page && (row_flags[slot] & row_cached);
    if (!cached && block_erased(address)) {
        return write_flash(address, src);
    }
    return move_cache_to(page) && store_in_cache(src, slot);
}

bool read_block(uint8_t* dest, uint32_t block) {
    uint32_t address = block * block_size;
    uint32_t slot = block % blocks_per_page;
    if ((address & page_mask) == current_page && (row_flags[slot] & row_cached)) {
        if (flash_cache_table) {
            memcpy(dest, flash_cache_table[slot], block_size);
            return true;
        }
        return read_flash(slot_address(slot), dest, block_size);
    }
    return read_flash(address, dest, block_size);
}

// An interrupt handler cannot wait for the device's lock. When the lock is
// free it is taken at once; while a thread holds it, that thread finishes its
// operation (a page rewrite is never cut short), then flushes and resets as
// it lets go, and this context waits for that reset without ever going back
// to the handler. Trying again covers a holder that let go just before the
// request was seen.
void take_for_reset_from_interrupt() {
    ResetHandoff none = ResetHandoff::none;
    reset_handoff.compare_exchange_strong(none, ResetHandoff::requested);
    while (k_mutex_lock(&mutex, K_NO_WAIT) != 0) {
        if (reset_handoff == ResetHandoff::taken) {
            for (;;) {
                arch_cpu_idle();
            }
        }
        k_yield();
    }
}

void forget_area() {
    flash_area_close(filesystem_area);
    filesystem_area = nullptr;
}

}  // namespace

void supervisor_flash_init() {
    if (filesystem_area) {
        return;
    }
    k_mutex_init(&mutex);
    int err = flash_area_open(FIXED_PARTITION_ID(filesystem), &filesystem_area);
    if (err != 0) {
        printk("Unable to open ZINNWORTH flash area: %d\n", err);
        filesystem_area = nullptr;
    }
    if (!filesystem_area) {
        printk("no flash found for filesystem\n");
        return;
    }
    const device* dev = flash_area_get_device(filesystem_area);
    const flash_parameters* params = flash_get_parameters(dev);
    erase_value = params ? params->erase_value : 0xFF;
    journal_usable = params && params->write_block_size <= sizeof(journal_record);
    flash_pages_info info = {};
    flash_get_page_info_by_offs(dev, filesystem_area->fa_off, &info);
    page_size = info.size < block_size ? block_size : static_cast<uint32_t>(info.size);
    blocks_per_page = page_size / block_size;
    page_mask = ~(page_size - 1);
    printk("  erase page size %d\n", static_cast<int>(page_size));
    printk("  blocks per page %d\n", static_cast<int>(blocks_per_page));
    size_t page_count = filesystem_area->fa_size / page_size;
    if (page_count <= 1) {
        printk("Filesystem area too small (%zu pages)\n", page_count);
        forget_area();
        return;
    }
    row_flags = static_cast<uint8_t*>(port_malloc(blocks_per_page, false));
    if (!row_flags) {
        printk("Unable to allocate row flags (%d bytes)\n", static_cast<int>(blocks_per_page));
        forget_area();
        return;
    }
    clear_row_flags();
    current_page = no_page;
    scratch_page_address = static_cast<uint32_t>((page_count - 1) * page_size);
    filesystem_size = scratch_page_address;
    if (journal_usable) {
        recover_interrupted_rewrite();
    }
}

uint32_t supervisor_flash_get_block_size() {
    return block_size;
}

uint32_t supervisor_flash_get_block_count() {
    return filesystem_area ? filesystem_size / block_size : 0;
}

// `block < block_count - count` style checks would wrap; every block is
// checked on its own instead.
uint32_t supervisor_flash_read_blocks(uint8_t* dest, uint32_t block, uint32_t count) {
    Guard guard;
    for (uint32_t i = 0; i < count; i++, block++) {
        if (block >= supervisor_flash_get_block_count()) {
            printk("error reading block %04d\n", static_cast<int>(block));
            return 1;
        }
        if (!read_block(dest + i * block_size, block)) {
            return 1;
        }
    }
    return 0;
}

uint32_t supervisor_flash_write_blocks(const uint8_t* src, uint32_t block, uint32_t count) {
    Guard guard;
    for (uint32_t i = 0; i < count; i++, block++) {
        if (block >= supervisor_flash_get_block_count()) {
            printk("error writing block %04d\n", static_cast<int>(block));
            return 1;
        }
        if (!write_block(src + i * block_size, block)) {
            return 1;
        }
    }
    return 0;
}

bool supervisor_flash_is_blank() {
    Guard guard;
    if (current_page != no_page && page_is_dirty()) {
        return false;
    }
    for (uint32_t block = 0; block < supervisor_flash_get_block_count(); block++) {
        if (!block_erased(block * block_size)) {
            return false;
        }
    }
    return true;
}

bool port_internal_flash_flush() {
    if (!filesystem_area) {
        return true;
    }
    Guard guard;
    return flush_keep_cache(true);
}

bool supervisor_flash_release_cache() {
    if (!filesystem_area) {
        return true;
    }
    Guard guard;
    return flush_keep_cache(false);
}

void supervisor_flash_prepare_for_reset() {
    if (!filesystem_area) {
        return;
    }
    if (k_is_in_isr()) {
        take_for_reset_from_interrupt();
    } else {
        k_mutex_lock(&mutex, K_FOREVER);
    }
    reset_handoff = ResetHandoff::taken;
    flush_keep_cache(true);
}

void supervisor_flash_mark_dirty() {
    bool expected = false;
    if (filesystem_dirty.compare_exchange_strong(expected, true)) {
        supervisor_enable_tick();
    }
}

// A failed flush marks the device dirty again, so the lazy flush retries it.
bool supervisor_flash_flush() {
    if (filesystem_dirty.exchange(false)) {
        supervisor_disable_tick();
    }
    bool ok = port_internal_flash_flush();
    if (!ok) {
        supervisor_flash_mark_dirty();
    }
    return ok;
}
