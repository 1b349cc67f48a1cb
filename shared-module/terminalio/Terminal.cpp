#include "shared-module/terminalio/Terminal.h"

#include <algorithm>

#include "shared-bindings/fontio/__init__.h"
#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/lvfontio/OnDiskFont.h"

namespace {

constexpr uint16_t no_glyph = 0xFFFF;
constexpr uint8_t esc = 27;
// Bytes after '[' that may hold a control sequence's parameters.
constexpr size_t parameter_window = 12;
// p1 has at most this many digits.
constexpr unsigned p1_digits = 5;
// A parameter this large already lies beyond every grid side; it grows no further.
constexpr uint32_t parameter_ceiling = 100000;

// A write position in one grid: the cursor in the scroll area, or the
// status position in the title bar.
struct place_t {
    displayio_tilegrid_t* grid;
    uint16_t* x;
    uint16_t* y;
};

place_t scroll_place(terminalio_terminal_obj_t* self) {
    return {self->scroll_area, &self->cursor_x, &self->cursor_y};
}

place_t status_place(terminalio_terminal_obj_t* self) {
    return {self->status_bar, &self->status_x, &self->status_y};
}

bool has_cells(const displayio_tilegrid_t* grid) {
    return grid->width_in_tiles > 0 && grid->height_in_tiles > 0;
}

lvfontio_ondiskfont_t* on_disk_font(qx_obj_t font) {
    return qx_obj_is_type(font, &lvfontio_ondiskfont_type) ? static_cast<lvfontio_ondiskfont_t*>(QX_OBJ_TO_PTR(font))
                                                            : nullptr;
}

// An on-disk font's glyph leaves the cell: its cache slot may be reused once no cell holds it.
void release_cell(const terminalio_terminal_obj_t* self, displayio_tilegrid_t* grid, uint16_t x, uint16_t y) {
    if (lvfontio_ondiskfont_t* font = on_disk_font(self->font)) {
        common_hal_lvfontio_ondiskfont_release_glyph(font, common_hal_displayio_tilegrid_get_tile(grid, x, y));
    }
}

// The cell keeps its glyph after all: it holds its reference again.
void keep_cell(const terminalio_terminal_obj_t* self, displayio_tilegrid_t* grid, uint16_t x, uint16_t y) {
    if (lvfontio_ondiskfont_t* font = on_disk_font(self->font)) {
        lvfontio_ondiskfont_retain_glyph(font, common_hal_displayio_tilegrid_get_tile(grid, x, y));
    }
}

struct glyph_t {
    uint16_t index;
    bool full_width;  // the glyph also takes the next tile index and the next cell
};

// An on-disk font's lookup takes one reference on the cached glyph; a full
// cache is a missing glyph. Objects that are no font have no glyphs.
glyph_t glyph_of(qx_obj_t font, uint32_t codepoint) {
    if (lvfontio_ondiskfont_t* disk_font = on_disk_font(font)) {
        bool full_width = false;
        int32_t slot = common_hal_lvfontio_ondiskfont_cache_glyph(disk_font, codepoint, &full_width);
        return {static_cast<uint16_t>(slot), slot >= 0 && full_width};
    }
    if (!qx_obj_is_type(font, &fontio_builtinfont_type)) {
        return {no_glyph, false};
    }
    uint8_t index =
        fontio_builtinfont_get_glyph_index(static_cast<const fontio_builtinfont_t*>(QX_OBJ_TO_PTR(font)), codepoint);
    return {index == FONTIO_NO_GLYPH ? no_glyph : uint16_t{index}, false};
}

void wrap(place_t p) {
    if (*p.x >= p.grid->width_in_tiles) {
        *p.y = static_cast<uint16_t>(*p.y + 1);
        *p.x = static_cast<uint16_t>(*p.x % p.grid->width_in_tiles);
    }
    if (*p.y >= p.grid->height_in_tiles) {
        *p.y = static_cast<uint16_t>(*p.y % p.grid->height_in_tiles);
    }
}

void advance(place_t p) {
    *p.x = static_cast<uint16_t>(*p.x + 1);
    wrap(p);
}

void store(const terminalio_terminal_obj_t* self, place_t p, uint16_t index, bool release) {
    if (release) {
        release_cell(self, p.grid, *p.x, *p.y);
    }
    common_hal_displayio_tilegrid_set_tile(p.grid, *p.x, *p.y, index);
    advance(p);
}

// Gives back the two references a full-width lookup took.
void give_back(const terminalio_terminal_obj_t* self, glyph_t g) {
    if (lvfontio_ondiskfont_t* font = on_disk_font(self->font)) {
        common_hal_lvfontio_ondiskfont_release_glyph(font, g.index);
        common_hal_lvfontio_ondiskfont_release_glyph(font, uint32_t{g.index} + 1);
    }
}

// A character the font lacks leaves the cell and the position alone, and so
// does a full-width glyph in a grid one cell wide. With release, the glyphs
// the cells held are let go, the current cell's before the lookup, so that
// its slot can take the new glyph. False when a full-width glyph met the
// last column: a space went there, and the character is to be written again
// at the start of the next row, once that row has scrolled in.
bool put_char(const terminalio_terminal_obj_t* self, place_t p, uint32_t codepoint, bool release) {
    if (release) {
        release_cell(self, p.grid, *p.x, *p.y);
    }
    glyph_t g = glyph_of(self->font, codepoint);
    bool no_room = g.full_width && p.grid->width_in_tiles < 2;
    if (g.index == no_glyph || no_room) {
        if (no_room) {
            give_back(self, g);
        }
        if (release) {
            keep_cell(self, p.grid, *p.x, *p.y);
        }
        return true;
    }
    if (g.full_width && *p.x + 1u == p.grid->width_in_tiles) {
        give_back(self, g);
        glyph_t space = glyph_of(self->font, ' ');
        if (space.index != no_glyph) {
            common_hal_displayio_tilegrid_set_tile(p.grid, *p.x, *p.y, space.index);
        } else if (release) {
            keep_cell(self, p.grid, *p.x, *p.y);
        }
        advance(p);
        return false;
    }
    common_hal_displayio_tilegrid_set_tile(p.grid, *p.x, *p.y, g.index);
    advance(p);
    if (g.full_width) {
        store(self, p, static_cast<uint16_t>(g.index + 1), release);
    }
    return true;
}

// Spaces into the cells from column `from` to the row's end. The cells are
// counted, not walked by position: a font without a space glyph draws
// nothing and the loop still ends.
void blank_row(const terminalio_terminal_obj_t* self, displayio_tilegrid_t* grid, uint16_t y, uint16_t from,
               bool release) {
    for (uint32_t x = from; x < grid->width_in_tiles; ++x) {
        auto cx = static_cast<uint16_t>(x);
        if (release) {
            release_cell(self, grid, cx, y);
        }
        glyph_t space = glyph_of(self->font, ' ');
        if (space.index == no_glyph) {
            if (release) {
                keep_cell(self, grid, cx, y);
            }
            return;
        }
        common_hal_displayio_tilegrid_set_tile(grid, cx, y, space.index);
    }
}

void blank_grid(const terminalio_terminal_obj_t* self, place_t p, bool release) {
    for (uint32_t y = 0; y < p.grid->height_in_tiles; ++y) {
        blank_row(self, p.grid, static_cast<uint16_t>(y), 0, release);
    }
    *p.x = 0;
    *p.y = 0;
}

// One UTF-8 character from data[at]: continuation bytes belong to the
// character before them, and the walk stops at the end of the write.
struct char_t {
    uint32_t codepoint;
    size_t next;
};

char_t decode(const uint8_t* data, size_t len, size_t at) {
    uint8_t lead = data[at];
    uint32_t cp = lead < 0xC0 ? lead : lead < 0xE0 ? lead & 0x1Fu : lead < 0xF0 ? lead & 0x0Fu : lead & 0x07u;
    size_t next = at + 1;
    for (; next < len && (data[next] & 0xC0) == 0x80; ++next) {
        cp = cp << 6 | (data[next] & 0x3Fu);
    }
    return {cp, next};
}

struct number_t {
    uint32_t value;
    size_t end;
    unsigned digits;
};

// Decimal digits from data[at] up to limit (exclusive), at most max_digits.
number_t read_number(const uint8_t* data, size_t limit, size_t at, unsigned max_digits) {
    number_t n = {0, at, 0};
    for (; n.end < limit && n.digits < max_digits && data[n.end] >= '0' && data[n.end] <= '9'; ++n.end, ++n.digits) {
        if (n.value < parameter_ceiling) {
            n.value = n.value * 10 + (data[n.end] - '0');
        }
    }
    return n;
}

// A 1-based screen position clamped to 1..side, as a 0-based one.
uint16_t screen_index(uint32_t p, uint16_t side) {
    return static_cast<uint16_t>(std::clamp<uint32_t>(p, 1, side) - 1);
}

void move_to(terminalio_terminal_obj_t* self, const uint32_t* p, uint16_t* row) {
    displayio_tilegrid_t* grid = self->scroll_area;
    uint16_t h = grid->height_in_tiles;
    self->cursor_x = screen_index(p[1], grid->width_in_tiles);
    self->cursor_y = static_cast<uint16_t>((uint32_t{grid->top_left_y} + screen_index(p[0], h)) % h);
    *row = self->cursor_y;
}

void clear_screen(terminalio_terminal_obj_t* self, uint16_t* row) {
    common_hal_displayio_tilegrid_set_top_left(self->scroll_area, 0, 0);
    blank_grid(self, scroll_place(self), true);
    *row = 0;
}

void apply_control(terminalio_terminal_obj_t* self, uint8_t final, const uint32_t* p, uint16_t* row) {
    switch (final) {
        case 'D':
            self->cursor_x = p[0] >= self->cursor_x ? 0 : static_cast<uint16_t>(self->cursor_x - p[0]);
            return;
        case 'H':
            move_to(self, p, row);
            return;
        case 'J':
            if (p[0] == 2) {
                clear_screen(self, row);
            }
            return;
        case 'K':
            blank_row(self, self->scroll_area, self->cursor_y, self->cursor_x, true);
            return;
        default:
            return;
    }
}

// A private-mode sequence ("ESC [ ?" parameters, final byte) changes no
// cell; it is consumed through its final byte so none of it shows as text.
size_t skip_private(const uint8_t* data, size_t len, size_t at) {
    while (at < len && ((data[at] >= '0' && data[at] <= '9') || data[at] == ';')) {
        ++at;
    }
    return std::min(at + 1, len);
}

// ESC '[' at data[at - 1], data[at]: answers the index after the sequence.
size_t control_sequence(terminalio_terminal_obj_t* self, const uint8_t* data, size_t len, size_t at,
                        uint16_t* row) {
    size_t limit = std::min(len, at + 1 + parameter_window);
    number_t first = read_number(data, limit, at + 1, p1_digits);
    if (first.digits == p1_digits) {
        return std::min(first.end + 1, len);
    }
    uint32_t p[3] = {first.value, 0, 0};
    size_t pos = first.end;
    for (size_t k = 1; k < 3 && pos < limit && data[pos] == ';'; ++k) {
        number_t n = read_number(data, limit, pos + 1, UINT32_MAX);
        p[k] = n.value;
        pos = n.end;
    }
    if (pos >= len) {
        return len;
    }
    if (data[pos] == '?') {
        return skip_private(data, len, pos + 1);
    }
    apply_control(self, data[pos], p, row);
    return pos + 1;
}

// ESC ']' p1 ';' starts a command whose text follows; without the ';' only
// the ESC is dropped.
size_t os_command(terminalio_terminal_obj_t* self, const uint8_t* data, size_t len, size_t at) {
    number_t n = read_number(data, len, at + 1, p1_digits);
    if (n.end >= len || data[n.end] != ';') {
        return at;
    }
    self->in_osc_command = true;
    self->osc_command = static_cast<uint16_t>(std::min<uint32_t>(n.value, UINT16_MAX));
    return n.end + 1;
}

// After an ESC at data[at - 1]: the index of the next character to process.
size_t escape(terminalio_terminal_obj_t* self, const uint8_t* data, size_t len, size_t at, uint16_t* row) {
    if (at >= len) {
        return at;
    }
    if (data[at] == '[') {
        return control_sequence(self, data, len, at, row);
    }
    if (data[at] == ']') {
        return os_command(self, data, len, at);
    }
    return at;
}

// A title character of command 0 goes into the bar, cleared first when the
// title starts; once the title has filled the bar the rest is dropped.
void title_char(terminalio_terminal_obj_t* self, uint32_t codepoint) {
    if (self->osc_command != 0 || self->status_bar == nullptr || self->status_y >= self->status_bar->height_in_tiles) {
        return;
    }
    place_t p = status_place(self);
    bool at_start = self->status_x == 0 && self->status_y == 0;
    if (at_start) {
        blank_grid(self, p, true);
    }
    put_char(self, p, codepoint, true);
    if (!at_start && self->status_x == 0 && self->status_y == 0) {
        self->status_y = self->status_bar->height_in_tiles;
    }
}

size_t osc_char(terminalio_terminal_obj_t* self, const uint8_t* data, size_t len, char_t c) {
    if (c.codepoint == esc && c.next < len && data[c.next] == '\\') {
        self->in_osc_command = false;
        self->status_x = 0;
        self->status_y = 0;
        return c.next + 1;
    }
    title_char(self, c.codepoint);
    return c.next;
}

// Answers where the next character starts: this one's own start (at) when it waits for the next row.
size_t text_char(terminalio_terminal_obj_t* self, const uint8_t* data, size_t len, size_t at, char_t c,
                 uint16_t* row) {
    switch (c.codepoint) {
        case 8:
            if (self->cursor_x > 0) {
                --self->cursor_x;
            }
            break;
        case 9:
            for (int i = 0; i < 4; ++i) {
                put_char(self, scroll_place(self), ' ', true);
            }
            break;
        case 10:
            self->cursor_y = static_cast<uint16_t>(self->cursor_y + 1);
            break;
        case 13:
            self->cursor_x = 0;
            break;
        case esc:
            return escape(self, data, len, c.next, row);
        default:
            if (c.codepoint > 31 && !put_char(self, scroll_place(self), c.codepoint, true)) {
                return at;
            }
            break;
    }
    return c.next;
}

// When the cursor has entered the row shown at the top, the area scrolls:
// that row becomes the bottom line, blank, with the cursor at its start.
void scroll_if_needed(terminalio_terminal_obj_t* self, uint16_t* row) {
    if (self->cursor_y == *row) {
        return;
    }
    *row = self->cursor_y;
    displayio_tilegrid_t* grid = self->scroll_area;
    uint32_t h = grid->height_in_tiles;
    if ((self->cursor_y + h - 1) % h != (self->vt_scroll_end + uint32_t{grid->top_left_y}) % h) {
        return;
    }
    if (self->vt_scroll_top == 0 && self->vt_scroll_end == h - 1) {
        common_hal_displayio_tilegrid_set_top_left(grid, 0, static_cast<uint16_t>((self->cursor_y + 1) % h));
    }
    blank_row(self, grid, self->cursor_y, 0, true);
    self->cursor_x = 0;
}

}  // namespace

void common_hal_terminalio_terminal_construct(terminalio_terminal_obj_t* self, displayio_tilegrid_t* scroll_area,
                                              qx_obj_t font, displayio_tilegrid_t* status_bar) {
    self->scroll_area = scroll_area;
    self->font = font;
    // A bar without cells could hold no title: it is taken as no bar.
    self->status_bar = status_bar != nullptr && has_cells(status_bar) ? status_bar : nullptr;
    self->cursor_x = 0;
    self->cursor_y = 0;
    self->status_x = 0;
    self->status_y = 0;
    self->vt_scroll_top = 0;
    self->vt_scroll_end = static_cast<uint16_t>(scroll_area->height_in_tiles - 1);
    self->osc_command = 0;
    self->in_osc_command = false;
    blank_grid(self, scroll_place(self), false);
    if (self->status_bar != nullptr) {
        blank_grid(self, status_place(self), false);
    }
    common_hal_displayio_tilegrid_set_top_left(scroll_area, 0, 1);
}

size_t common_hal_terminalio_terminal_write(terminalio_terminal_obj_t* self, const uint8_t* data, size_t len) {
    if (self->scroll_area == nullptr) {
        return len;
    }
    uint16_t row = self->cursor_y;
    for (size_t at = 0; at < len;) {
        char_t c = decode(data, len, at);
        if (self->in_osc_command) {
            at = osc_char(self, data, len, c);
            continue;
        }
        at = text_char(self, data, len, at, c, &row);
        wrap(scroll_place(self));
        scroll_if_needed(self, &row);
    }
    return len;
}

void terminalio_terminal_clear_status_bar(terminalio_terminal_obj_t* self) {
    if (self->status_bar != nullptr) {
        blank_grid(self, status_place(self), true);
    }
}

uint16_t common_hal_terminalio_terminal_get_cursor_x(const terminalio_terminal_obj_t* self) {
    return self->cursor_x;
}

uint16_t common_hal_terminalio_terminal_get_cursor_y(const terminalio_terminal_obj_t* self) {
    return self->cursor_y;
}

bool common_hal_terminalio_terminal_ready_to_tx(const terminalio_terminal_obj_t* self) {
    return self->scroll_area != nullptr;
}
