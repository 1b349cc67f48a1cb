#include "shared-module/lvfontio/OnDiskFont.h"

#include <algorithm>
#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "supervisor/port.h"
#include "supervisor/shared/translate/translate.h"

namespace {

constexpr size_t head_bytes = 35;
constexpr size_t cmap_entry_bytes = 16;
constexpr uint8_t most_field_bits = 32;
constexpr uint32_t widest_cell = 255;

enum class load_t { ok, not_found, invalid, no_memory };

// ---- memory from the heap the font was made for ----

// Tables and pixels hold no pointers: in the collected heap they are never
// scanned, and allocating them starts no collection.
void* font_alloc(const lvfontio_ondiskfont_t* self, size_t bytes) {
    return self->use_gc_allocator ? m_malloc_maybe_without_collect(bytes) : port_malloc(bytes, false);
}

// The cache Bitmap's record points at its pixels, so the collector must scan it.
void* font_alloc_record(const lvfontio_ondiskfont_t* self, size_t bytes) {
    return self->use_gc_allocator ? m_malloc_maybe(bytes) : port_malloc(bytes, false);
}

void font_free(const lvfontio_ondiskfont_t* self, void* p) {
    if (p == nullptr) {
        return;
    }
    if (self->use_gc_allocator) {
        m_free(p);
    } else {
        port_free(p);
    }
}

// ---- file access ----

bool read_at(lvfontio_ondiskfont_t* self, uint32_t offset, void* buf, uint32_t len) {
    uint32_t done = 0;
    return supervisor_vfs_seek_file(&self->file, offset) == FR_OK &&
           supervisor_vfs_read_file(&self->file, buf, len, &done) == FR_OK && done == len;
}

uint32_t le16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

bool read_u32(lvfontio_ondiskfont_t* self, uint32_t offset, uint32_t* value) {
    uint8_t b[4];
    if (!read_at(self, offset, b, sizeof b)) {
        return false;
    }
    *value = le32(b);
    return true;
}

// Bits of the file from a byte offset on, most significant first, read in small pieces.
struct bit_reader_t {
    lvfontio_ondiskfont_t* font;
    uint32_t next;  // file offset of the byte after the buffer
    uint8_t buf[32];
    uint32_t have;  // bytes in buf
    uint32_t at;    // bit position in buf
};

bit_reader_t bits_from(lvfontio_ondiskfont_t* font, uint32_t offset) {
    return {font, offset, {}, 0, 0};
}

bool refill(bit_reader_t* r) {
    uint32_t done = 0;
    if (supervisor_vfs_seek_file(&r->font->file, r->next) != FR_OK ||
        supervisor_vfs_read_file(&r->font->file, r->buf, sizeof r->buf, &done) != FR_OK || done == 0) {
        return false;
    }
    r->next += done;
    r->have = done;
    r->at = 0;
    return true;
}

bool read_bits(bit_reader_t* r, uint8_t n, uint32_t* value) {
    uint64_t v = 0;
    for (uint8_t i = 0; i < n; ++i) {
        if (r->at == r->have * 8 && !refill(r)) {
            return false;
        }
        v = v << 1 | ((r->buf[r->at / 8] >> (7 - r->at % 8)) & 1u);
        ++r->at;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

int32_t sign_extend(uint32_t v, uint8_t bits) {
    if (bits == 0 || bits >= 32) {
        return static_cast<int32_t>(v);
    }
    uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((v ^ sign) - sign);
}

struct glyph_header_t {
    uint32_t advance;
    int32_t x;
    int32_t y;
    uint32_t w;
    uint32_t h;
};

bool read_glyph_header(bit_reader_t* r, const lvfontio_header_t* head, glyph_header_t* g) {
    uint32_t x = 0;
    uint32_t y = 0;
    if (!read_bits(r, head->glyph_advance_bits, &g->advance) || !read_bits(r, head->glyph_bbox_xy_bits, &x) ||
        !read_bits(r, head->glyph_bbox_xy_bits, &y) || !read_bits(r, head->glyph_bbox_wh_bits, &g->w) ||
        !read_bits(r, head->glyph_bbox_wh_bits, &g->h)) {
        return false;
    }
    g->x = sign_extend(x, head->glyph_bbox_xy_bits);
    g->y = sign_extend(y, head->glyph_bbox_xy_bits);
    return true;
}

// The whole record's size: header and pixels, padded to a byte.
uint64_t record_bytes(const lvfontio_header_t* head, const glyph_header_t* g) {
    return (head->glyph_header_bits + uint64_t{g->w} * g->h * head->bits_per_pixel + 7) / 8;
}

// ---- the blocks ----

struct seen_t {
    bool head, cmap, loca, glyf;
    bool all() const { return head && cmap && loca && glyf; }
};

load_t read_head(lvfontio_ondiskfont_t* self, uint32_t start, uint32_t len) {
    uint8_t b[head_bytes];
    if (len < 8 + head_bytes || !read_at(self, start + 8, b, sizeof b)) {
        return load_t::invalid;
    }
    lvfontio_header_t* h = &self->header;
    h->font_size = static_cast<uint16_t>(le16(b + 6));
    h->ascent = static_cast<uint16_t>(le16(b + 8));
    h->default_advance_width = static_cast<uint16_t>(le16(b + 22));
    h->index_to_loc_format = b[26];
    uint8_t advance_format = b[28];
    h->bits_per_pixel = b[29];
    h->glyph_bbox_xy_bits = b[30];
    h->glyph_bbox_wh_bits = b[31];
    h->glyph_advance_bits = b[32];
    uint8_t compression = b[33];
    uint8_t subpixel = b[34];
    bool drawable = advance_format == 0 && compression == 0 && subpixel == 0 && h->font_size > 0 &&
                    h->bits_per_pixel >= 1 && h->bits_per_pixel <= 8;
    bool fields_fit = h->glyph_bbox_xy_bits <= most_field_bits && h->glyph_bbox_wh_bits <= most_field_bits &&
                      h->glyph_advance_bits <= most_field_bits;
    if (!drawable || !fields_fit || h->default_advance_width > widest_cell) {
        return load_t::invalid;
    }
    h->glyph_header_bits =
        static_cast<uint8_t>(h->glyph_advance_bits + 2 * (h->glyph_bbox_xy_bits + h->glyph_bbox_wh_bits));
    h->glyph_header_bytes = static_cast<uint8_t>((h->glyph_header_bits + 7) / 8);
    return load_t::ok;
}

// Format 0 holds one id byte per code point, format 3 one delta per entry.
uint64_t range_data_bytes(const lvfontio_cmap_range_t* r) {
    return r->format_type == 0 ? r->entries_count : r->format_type == 3 ? uint64_t{r->entries_count} * 2 : 0;
}

load_t read_cmap_range(lvfontio_ondiskfont_t* self, uint32_t start, uint32_t at, uint32_t file_size,
                       lvfontio_cmap_range_t* r) {
    uint8_t b[cmap_entry_bytes];
    if (!read_at(self, at, b, sizeof b)) {
        return load_t::invalid;
    }
    uint64_t data = uint64_t{start} + le32(b);
    uint64_t end = uint64_t{le32(b + 4)} + le16(b + 8);
    *r = {le32(b + 4), static_cast<uint32_t>(end), static_cast<uint16_t>(le16(b + 10)), b[14],
          static_cast<uint16_t>(le16(b + 12)), static_cast<uint32_t>(data)};
    if (end > UINT32_MAX || data + range_data_bytes(r) > file_size) {
        return load_t::invalid;
    }
    return load_t::ok;
}

load_t read_cmap(lvfontio_ondiskfont_t* self, uint32_t start, uint32_t len, uint32_t file_size) {
    uint32_t count = 0;
    if (len < 12 || !read_u32(self, start + 8, &count)) {
        return load_t::invalid;
    }
    // The count is the file's word: it must fit the block, so the table's size cannot overflow.
    if (count > (len - 12) / cmap_entry_bytes || count > UINT16_MAX) {
        return load_t::invalid;
    }
    if (count == 0) {
        return load_t::ok;
    }
    self->cmap_ranges = static_cast<lvfontio_cmap_range_t*>(font_alloc(self, count * sizeof(lvfontio_cmap_range_t)));
    if (self->cmap_ranges == nullptr) {
        return load_t::no_memory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        load_t r = read_cmap_range(self, start, start + 12 + i * cmap_entry_bytes, file_size, &self->cmap_ranges[i]);
        if (r != load_t::ok) {
            return r;
        }
        self->cmap_range_count = static_cast<uint16_t>(i + 1);
    }
    return load_t::ok;
}

uint32_t loca_entry_bytes(const lvfontio_ondiskfont_t* self) {
    return self->header.index_to_loc_format == 1 ? 4 : 2;
}

load_t read_loca(lvfontio_ondiskfont_t* self, uint32_t start, uint32_t len) {
    if (len < 12 || !read_u32(self, start + 8, &self->max_cid)) {
        return load_t::invalid;
    }
    self->loca_table_offset = start + 12;
    return uint64_t{self->max_cid} * loca_entry_bytes(self) > len - 12 ? load_t::invalid : load_t::ok;
}

// At most two distinct non-zero advances with their glyph counts, and the largest.
struct widths_t {
    uint32_t w[2];
    uint32_t count[2];
    uint32_t largest;
    bool more_than_two;
};

void count_width(widths_t* ws, uint32_t advance) {
    ws->largest = std::max(ws->largest, advance);
    if (advance == 0) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        if (advance == ws->w[i]) {
            ++ws->count[i];
            return;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (ws->count[i] == 0) {
            ws->w[i] = advance;
            ws->count[i] = 1;
            return;
        }
    }
    ws->more_than_two = true;
}

widths_t scan_widths(lvfontio_ondiskfont_t* self) {
    widths_t ws = {{self->header.default_advance_width, 0}, {0, 0}, 0, false};
    uint64_t at = self->glyf_table_offset + 8;
    for (uint32_t i = 1; i < self->max_cid; ++i) {
        bit_reader_t r = bits_from(self, static_cast<uint32_t>(at));
        glyph_header_t g;
        if (at + self->header.glyph_header_bytes > self->glyf_table_end ||
            !read_glyph_header(&r, &self->header, &g)) {
            break;
        }
        count_width(&ws, g.advance);
        at += record_bytes(&self->header, &g);
        if (at > self->glyf_table_end) {
            break;
        }
    }
    return ws;
}

struct cells_t {
    uint32_t width;
    uint32_t slots;
};

load_t size_cells(lvfontio_ondiskfont_t* self, const widths_t* ws, cells_t* c) {
    if (self->header.default_advance_width != 0) {
        *c = {self->header.default_advance_width, self->max_cid};
    } else if (ws->more_than_two) {
        *c = {ws->largest, self->max_cid};
    } else if (ws->count[1] == 0) {
        *c = {ws->w[0], ws->count[0]};
    } else {
        int wide = ws->w[1] > ws->w[0] ? 1 : 0;
        *c = {ws->w[wide] / 2, ws->count[1 - wide] + 2 * ws->count[wide]};
    }
    if (c->width > widest_cell) {
        return load_t::invalid;
    }
    c->width = std::max<uint32_t>(c->width, 1);
    c->slots = std::max<uint32_t>(c->slots, 1);
    return load_t::ok;
}

// 2^bits_per_pixel values need the least Bitmap depth that holds them.
uint32_t cache_depth(uint8_t bits_per_pixel) {
    return bits_per_pixel <= 2 ? bits_per_pixel : bits_per_pixel <= 4 ? 4 : 8;
}

load_t make_cache(lvfontio_ondiskfont_t* self, cells_t cells, uint16_t requested) {
    // The cache is one Bitmap row of cells: it may be no wider than a Bitmap can be.
    uint32_t fit = UINT16_MAX / cells.width;
    uint32_t n = std::max<uint32_t>(1, std::min({uint32_t{requested}, cells.slots, fit}));
    self->max_glyphs = static_cast<uint16_t>(n);
    self->half_width_px = static_cast<uint8_t>(cells.width);
    self->header.default_advance_width = static_cast<uint16_t>(cells.width);
    self->codepoints = static_cast<uint32_t*>(font_alloc(self, n * sizeof(uint32_t)));
    self->reference_counts = static_cast<uint16_t*>(font_alloc(self, n * sizeof(uint16_t)));
    auto* bitmap = static_cast<displayio_bitmap_t*>(font_alloc_record(self, sizeof(displayio_bitmap_t)));
    self->bitmap = bitmap;
    if (self->codepoints == nullptr || self->reference_counts == nullptr || bitmap == nullptr) {
        return load_t::no_memory;
    }
    std::fill_n(self->codepoints, n, LVFONTIO_SLOT_UNUSED);
    std::fill_n(self->reference_counts, n, 0);
    uint32_t width = n * cells.width;
    uint32_t depth = cache_depth(self->header.bits_per_pixel);
    size_t bytes = size_t{(width * depth + 31) / 32} * 4 * self->header.font_size;
    auto* data = static_cast<uint32_t*>(font_alloc(self, bytes));
    if (data == nullptr) {
        return load_t::no_memory;
    }
    memset(data, 0, bytes);
    bitmap->base.type = &displayio_bitmap_type;
    common_hal_displayio_bitmap_construct_from_buffer(bitmap, width, self->header.font_size, depth, data, false);
    return load_t::ok;
}

load_t read_block(lvfontio_ondiskfont_t* self, uint32_t start, uint32_t len, uint32_t file_size, seen_t* seen) {
    char tag[4];
    if (!read_at(self, start + 4, tag, sizeof tag)) {
        return load_t::invalid;
    }
    bool* flag = memcmp(tag, "head", 4) == 0   ? &seen->head
                 : memcmp(tag, "cmap", 4) == 0 ? &seen->cmap
                 : memcmp(tag, "loca", 4) == 0 ? &seen->loca
                 : memcmp(tag, "glyf", 4) == 0 ? &seen->glyf
                                               : nullptr;
    if (flag == nullptr) {
        return load_t::ok;
    }
    // A table given twice would leave its first reading's tables in doubt.
    if (*flag) {
        return load_t::invalid;
    }
    *flag = true;
    if (flag == &seen->head) {
        return read_head(self, start, len);
    }
    if (flag == &seen->cmap) {
        return read_cmap(self, start, len, file_size);
    }
    if (flag == &seen->loca) {
        return seen->head ? read_loca(self, start, len) : load_t::invalid;
    }
    self->glyf_table_offset = start;
    self->glyf_table_end = start + len;
    return seen->head ? load_t::ok : load_t::invalid;
}

load_t read_blocks(lvfontio_ondiskfont_t* self, widths_t* ws) {
    uint32_t file_size = supervisor_vfs_file_size(&self->file);
    seen_t seen = {false, false, false, false};
    for (uint32_t at = 0; !seen.all() && file_size - at >= 8;) {
        uint32_t len = 0;
        if (!read_u32(self, at, &len)) {
            return load_t::invalid;
        }
        if (len == 0) {
            break;
        }
        if (len < 8 || len > file_size - at) {
            return load_t::invalid;
        }
        bool glyf_before = seen.glyf;
        load_t r = read_block(self, at, len, file_size, &seen);
        if (r != load_t::ok) {
            return r;
        }
        if (seen.glyf && !glyf_before) {
            *ws = scan_widths(self);
        }
        at += len;
    }
    return seen.all() ? load_t::ok : load_t::invalid;
}

load_t open_file(lvfontio_ondiskfont_t* self) {
    const char* inside = self->file_path;
    fs_user_mount_t* v = filesystem_for_path(self->file_path, &inside);
    if (v == nullptr || !supervisor_vfs_supported(v) ||
        supervisor_vfs_open_file(v, inside, SUPERVISOR_VFS_FILE_READ, 0, &self->file) != FR_OK) {
        return load_t::not_found;
    }
    self->file_is_open = true;
    return load_t::ok;
}

load_t load(lvfontio_ondiskfont_t* self, uint16_t requested) {
    load_t r = open_file(self);
    widths_t ws = {{0, 0}, {0, 0}, 0, false};
    if (r == load_t::ok) {
        r = read_blocks(self, &ws);
    }
    cells_t cells = {0, 0};
    if (r == load_t::ok) {
        r = size_cells(self, &ws, &cells);
    }
    if (r == load_t::ok) {
        r = make_cache(self, cells, requested);
    }
    return r;
}

void free_tables(lvfontio_ondiskfont_t* self) {
    if (self->bitmap != nullptr) {
        font_free(self, self->bitmap->data);
        common_hal_displayio_bitmap_deinit(self->bitmap);
        font_free(self, self->bitmap);
        self->bitmap = nullptr;
    }
    font_free(self, self->codepoints);
    font_free(self, self->reference_counts);
    font_free(self, self->cmap_ranges);
    self->codepoints = nullptr;
    self->reference_counts = nullptr;
    self->cmap_ranges = nullptr;
    self->cmap_range_count = 0;
}

// ---- glyph lookup ----

bool find_in_deltas(lvfontio_ondiskfont_t* self, const lvfontio_cmap_range_t* range, uint32_t delta,
                    uint32_t* index) {
    uint8_t b[64];
    for (uint32_t base = 0; base < range->entries_count; base += sizeof b / 2) {
        uint32_t n = std::min<uint32_t>(sizeof b / 2, range->entries_count - base);
        if (!read_at(self, range->data_offset + base * 2, b, n * 2)) {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (le16(b + 2 * i) == delta) {
                *index = base + i;
                return true;
            }
        }
    }
    return false;
}

bool glyph_id_in(lvfontio_ondiskfont_t* self, const lvfontio_cmap_range_t* range, uint32_t codepoint,
                 uint32_t* id) {
    uint32_t delta = codepoint - range->range_start;
    uint32_t index = 0;
    switch (range->format_type) {
        case 2:
            index = delta;
            break;
        case 0: {
            uint8_t b = 0;
            if (delta >= range->entries_count || !read_at(self, range->data_offset + delta, &b, 1)) {
                return false;
            }
            index = b;
            break;
        }
        case 3:
            if (!find_in_deltas(self, range, delta, &index)) {
                return false;
            }
            break;
        default:
            return false;
    }
    *id = range->glyph_offset + index;
    return *id < self->max_cid;
}

bool glyph_id(lvfontio_ondiskfont_t* self, uint32_t codepoint, uint32_t* id) {
    for (uint16_t i = 0; i < self->cmap_range_count; ++i) {
        const lvfontio_cmap_range_t* range = &self->cmap_ranges[i];
        if (range->range_start <= codepoint && codepoint < range->range_end) {
            return glyph_id_in(self, range, codepoint, id);
        }
    }
    return false;
}

// The glyph's record, read up to its pixels, which must lie inside the glyph table.
bool glyph_record(lvfontio_ondiskfont_t* self, uint32_t id, bit_reader_t* r, glyph_header_t* g) {
    uint32_t entry = loca_entry_bytes(self);
    uint8_t b[4] = {0, 0, 0, 0};
    if (!read_at(self, self->loca_table_offset + id * entry, b, entry)) {
        return false;
    }
    uint64_t at = uint64_t{self->glyf_table_offset} + (entry == 4 ? le32(b) : le16(b));
    if (at + self->header.glyph_header_bytes > self->glyf_table_end) {
        return false;
    }
    *r = bits_from(self, static_cast<uint32_t>(at));
    return read_glyph_header(r, &self->header, g) && at + record_bytes(&self->header, g) <= self->glyf_table_end;
}

bool is_free(const lvfontio_ondiskfont_t* self, uint32_t slot) {
    return self->codepoints[slot] == LVFONTIO_SLOT_UNUSED && self->reference_counts[slot] == 0;
}

// The other half of a full-width glyph that is still referenced.
bool half_of_referenced(const lvfontio_ondiskfont_t* self, uint32_t slot) {
    uint32_t cp = self->codepoints[slot];
    bool before = slot > 0 && self->codepoints[slot - 1] == cp && self->reference_counts[slot - 1] != 0;
    bool after = slot + 1 < self->max_glyphs && self->codepoints[slot + 1] == cp &&
                 self->reference_counts[slot + 1] != 0;
    return before || after;
}

// A count that has reached its limit stays there: the glyph is then never evicted, rather than early.
void take(lvfontio_ondiskfont_t* self, uint32_t slot) {
    if (self->reference_counts[slot] != UINT16_MAX) {
        ++self->reference_counts[slot];
    }
}

int32_t find_cached(lvfontio_ondiskfont_t* self, uint32_t codepoint, bool* is_full_width) {
    uint32_t n = self->max_glyphs;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t slot = (codepoint % n + i) % n;
        if (self->codepoints[slot] != codepoint) {
            continue;
        }
        if (slot > 0 && self->codepoints[slot - 1] == codepoint) {
            --slot;
        }
        take(self, slot);
        uint32_t next = (slot + 1) % n;
        *is_full_width = next != slot && self->codepoints[next] == codepoint;
        if (*is_full_width) {
            take(self, next);
        }
        return static_cast<int32_t>(slot);
    }
    return -1;
}

int32_t choose_slot(const lvfontio_ondiskfont_t* self, uint32_t codepoint, bool full_width) {
    uint32_t n = self->max_glyphs;
    if (full_width) {
        for (uint32_t k = 0; k + 1 < n; ++k) {
            if (is_free(self, k) && is_free(self, k + 1)) {
                return static_cast<int32_t>(k);
            }
        }
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t slot = (codepoint % n + i) % n;
        if (is_free(self, slot)) {
            return static_cast<int32_t>(slot);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t slot = (codepoint % n + i) % n;
        if (self->reference_counts[slot] == 0 && !half_of_referenced(self, slot)) {
            return static_cast<int32_t>(slot);
        }
    }
    return -1;
}

// A reused cell keeps nothing of the glyph that was there before.
void clear_cells(lvfontio_ondiskfont_t* self, uint32_t slot, uint32_t cells) {
    displayio_bitmap_t* b = self->bitmap;
    uint32_t x0 = slot * self->half_width_px;
    uint32_t x1 = std::min<uint32_t>(x0 + cells * self->half_width_px, b->width);
    for (uint32_t y = 0; y < b->height; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            displayio_bitmap_write_pixel(b, static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        }
    }
    displayio_bitmap_set_dirty(b, static_cast<int16_t>(x0), 0, static_cast<int16_t>(x1),
                               static_cast<int16_t>(b->height));
}

// Pixels of the box that fall outside the glyph's own cells are left out: a
// box wider than its advance would otherwise draw into a neighbour's cell.
bool draw_glyph(lvfontio_ondiskfont_t* self, uint32_t slot, uint32_t cells, bit_reader_t* r,
                const glyph_header_t* g) {
    displayio_bitmap_t* b = self->bitmap;
    int64_t cell_left = int64_t{slot} * self->half_width_px;
    int64_t cell_right = std::min<int64_t>(cell_left + int64_t{cells} * self->half_width_px, b->width);
    int64_t left = cell_left + g->x;
    int64_t top = int64_t{self->header.ascent} - g->y - int64_t{g->h};
    for (uint32_t row = 0; row < g->h; ++row) {
        for (uint32_t col = 0; col < g->w; ++col) {
            uint32_t value = 0;
            if (!read_bits(r, self->header.bits_per_pixel, &value)) {
                return false;
            }
            int64_t x = left + col;
            int64_t y = top + row;
            if (x >= cell_left && y >= 0 && x < cell_right && y < b->height) {
                common_hal_displayio_bitmap_set_pixel(b, static_cast<int16_t>(x), static_cast<int16_t>(y), value);
            }
        }
    }
    return true;
}

void claim(lvfontio_ondiskfont_t* self, uint32_t slot, uint32_t codepoint) {
    self->codepoints[slot] = codepoint;
    self->reference_counts[slot] = 1;
}

}  // namespace

void common_hal_lvfontio_ondiskfont_construct(lvfontio_ondiskfont_t* self, const char* file_path,
                                              uint16_t max_glyphs, bool use_gc_allocator) {
    self->bitmap = nullptr;
    self->file_path = file_path;
    self->codepoints = nullptr;
    self->reference_counts = nullptr;
    self->max_glyphs = max_glyphs;
    self->use_gc_allocator = use_gc_allocator;
    self->half_width_px = 0;
    self->file_is_open = false;
    self->header = {};
    self->cmap_ranges = nullptr;
    self->cmap_range_count = 0;
    self->loca_table_offset = 0;
    self->glyf_table_offset = 0;
    self->glyf_table_end = 0;
    self->max_cid = 0;
    load_t r = load(self, max_glyphs);
    if (r == load_t::ok) {
        return;
    }
    common_hal_lvfontio_ondiskfont_deinit(self);
    if (!use_gc_allocator) {
        return;
    }
    switch (r) {
        case load_t::not_found:
            qx_raise_ValueError(QX_ERROR_TEXT("File not found"));
        case load_t::no_memory:
            qx_raise_msg(&qx_type_MemoryError, nullptr);
        default:
            qx_raise_ValueError_varg(QX_ERROR_TEXT("Invalid %q"), QX_QSTR_file);
    }
}

void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t* self) {
    free_tables(self);
    if (self->file_is_open) {
        supervisor_vfs_close_file(&self->file);
        self->file_is_open = false;
    }
}

bool common_hal_lvfontio_ondiskfont_deinited(const lvfontio_ondiskfont_t* self) {
    return !self->file_is_open;
}

int32_t common_hal_lvfontio_ondiskfont_cache_glyph(lvfontio_ondiskfont_t* self, uint32_t codepoint,
                                                   bool* is_full_width) {
    *is_full_width = false;
    if (self->codepoints == nullptr) {
        return -1;
    }
    int32_t cached = find_cached(self, codepoint, is_full_width);
    if (cached >= 0 || !self->file_is_open) {
        return cached;
    }
    uint32_t id = 0;
    bit_reader_t r;
    glyph_header_t g;
    if (!glyph_id(self, codepoint, &id) || !glyph_record(self, id, &r, &g)) {
        return -1;
    }
    bool full_width = g.advance > self->half_width_px;
    int32_t slot = choose_slot(self, codepoint, full_width);
    if (slot < 0) {
        return -1;
    }
    auto s = static_cast<uint32_t>(slot);
    claim(self, s, codepoint);
    uint32_t cells = full_width ? 2 : 1;
    clear_cells(self, s, cells);
    if (!draw_glyph(self, s, cells, &r, &g)) {
        return -1;
    }
    if (full_width && s + 1 < self->max_glyphs) {
        claim(self, s + 1, codepoint);
    }
    *is_full_width = full_width;
    return slot;
}

void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t* self, uint32_t slot) {
    if (self->reference_counts == nullptr || slot >= self->max_glyphs || self->reference_counts[slot] == 0 ||
        self->reference_counts[slot] == UINT16_MAX) {
        return;
    }
    --self->reference_counts[slot];
}

void lvfontio_ondiskfont_retain_glyph(lvfontio_ondiskfont_t* self, uint32_t slot) {
    if (self->reference_counts == nullptr || slot >= self->max_glyphs ||
        self->codepoints[slot] == LVFONTIO_SLOT_UNUSED) {
        return;
    }
    take(self, slot);
}

void common_hal_lvfontio_ondiskfont_get_dimensions(const lvfontio_ondiskfont_t* self, uint16_t* width,
                                                   uint16_t* height) {
    *width = self->half_width_px;
    *height = self->header.font_size;
}

displayio_bitmap_t* common_hal_lvfontio_ondiskfont_get_bitmap(const lvfontio_ondiskfont_t* self) {
    return self->bitmap;
}

qx_obj_t common_hal_lvfontio_ondiskfont_get_bounding_box(const lvfontio_ondiskfont_t* self) {
    qx_obj_t box[2] = {QX_OBJ_NEW_SMALL_INT(self->half_width_px), QX_OBJ_NEW_SMALL_INT(self->header.font_size)};
    return qx_obj_new_tuple(2, box);
}
