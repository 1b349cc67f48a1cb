/*
 * The nvm byte array over the internal flash's "nvm" partition. The
 * partition is opened on first use (and again on every use until that
 * works); a partition that cannot be opened has length 0, so every index is
 * out of range and every write fails. Reads come straight from flash. A
 * write rewrites each erase page it touches: read the whole page into a
 * buffer, merge the new bytes, erase, program the page back.
 */
#include "shared-bindings/nvm/ByteArray.h"

#include <cstring>

#include "py/misc.h"
#include "zephyr/storage/flash_map.h"

namespace {

const flash_area* nvm_area = nullptr;
size_t nvm_erase_size = 0;

bool ensure_nvm_open() {
    if (nvm_area != nullptr) {
        return true;
    }
    const flash_area* area = nullptr;
    if (flash_area_open(FIXED_PARTITION_ID(nvm), &area) != 0) {
        return false;
    }
    flash_pages_info page;
    if (flash_get_page_info_by_offs(flash_area_get_device(area), area->fa_off, &page) != 0 || page.size == 0) {
        flash_area_close(area);
        return false;
    }
    nvm_erase_size = page.size;
    nvm_area = area;
    return true;
}

bool in_range(uint32_t start, uint32_t len) {
    uint32_t size = common_hal_nvm_bytearray_get_length(nullptr);
    return start <= size && len <= size - start;
}

// Rewrites the erase page at `page_off` (partition offset) with `len` bytes of
// `src` placed at `at` inside it.
bool rewrite_page(uint8_t* page, size_t page_off, size_t at, const uint8_t* src, size_t len) {
    if (flash_area_read(nvm_area, static_cast<off_t>(page_off), page, nvm_erase_size) != 0) {
        return false;
    }
    memcpy(page + at, src, len);
    return flash_area_erase(nvm_area, static_cast<off_t>(page_off), nvm_erase_size) == 0 &&
           flash_area_write(nvm_area, static_cast<off_t>(page_off), page, nvm_erase_size) == 0;
}

}  // namespace

constinit const nvm_bytearray_obj_t common_hal_mcu_nvm_obj = {{&nvm_bytearray_type}, nullptr, 0};

uint32_t common_hal_nvm_bytearray_get_length(const nvm_bytearray_obj_t*) {
    return ensure_nvm_open() ? static_cast<uint32_t>(nvm_area->fa_size) : 0;
}

bool common_hal_nvm_bytearray_get_bytes(const nvm_bytearray_obj_t*, uint32_t start, uint32_t len, uint8_t* dest) {
    return in_range(start, len) && nvm_area != nullptr &&
           flash_area_read(nvm_area, static_cast<off_t>(start), dest, len) == 0;
}

bool common_hal_nvm_bytearray_set_bytes(const nvm_bytearray_obj_t*, uint32_t start, const uint8_t* src, uint32_t len) {
    if (!in_range(start, len) || nvm_area == nullptr) {
        return false;
    }
    while (len > 0) {
        size_t page_off = start / nvm_erase_size * nvm_erase_size;
        size_t at = start - page_off;
        size_t n = nvm_erase_size - at < len ? nvm_erase_size - at : len;
        auto* page = static_cast<uint8_t*>(m_malloc(nvm_erase_size));
        bool ok = rewrite_page(page, page_off, at, src, n);
        m_free(page);
        if (!ok) {
            return false;
        }
        start += static_cast<uint32_t>(n);
        src += n;
        len -= static_cast<uint32_t>(n);
    }
    return true;
}
