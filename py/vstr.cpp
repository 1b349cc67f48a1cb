// Growable byte strings. Growth rounds the needed size down to 8 and adds 24,
// so a string built byte by byte reallocates about once per 24 bytes; a fixed
// buffer belongs to the caller and refuses to grow with a bare RuntimeError.
#include "py/vstr.h"

#include <cstring>

#include "py/misc.h"
#include "py/print.h"
#include "py/raise.h"

namespace {

constexpr size_t GROWTH_SLACK = 24;

[[noreturn]] void fixed_buffer_full() {
    qx_raise_msg(&qx_type_RuntimeError, nullptr);
}

// Shared by every growth path that may raise. It replaces buf, so pointers taken into the old
// buffer must be fetched again afterwards.
void resize(vstr_t* vstr, size_t new_alloc) {
    if (vstr->fixed_buf) {
        fixed_buffer_full();
    }
    vstr->buf = static_cast<char*>(m_realloc(vstr->buf, new_alloc));
    vstr->alloc = new_alloc;
}

bool too_big_to_grow(const vstr_t* vstr, size_t n) {
    return n > SIZE_MAX - GROWTH_SLACK - vstr->len;
}

// With len 30 and n 5, 35 rounds down to 32 and gives 56. Rounding loses at most 7 bytes, so at
// least 17 stay spare after the addition.
size_t grown_alloc(const vstr_t* vstr, size_t n) {
    return ((vstr->len + n) & ~size_t{7}) + GROWTH_SLACK;
}

void ensure_extra(vstr_t* vstr, size_t n) {
    // len never exceeds alloc, so this subtraction cannot wrap, whereas len + n could.
    if (n <= vstr->alloc - vstr->len) {
        return;
    }
    if (too_big_to_grow(vstr, n)) {
        m_malloc_fail(n);
    }
    resize(vstr, grown_alloc(vstr, n));
}

}  // namespace

void vstr_init(vstr_t* vstr, size_t alloc) {
    if (alloc == 0) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = static_cast<char*>(m_malloc_without_collect(alloc));
    vstr->fixed_buf = false;
}

// Sets len at once but leaves the bytes uninitialised for the caller to fill. The extra byte lets
// a terminator be added later without reallocating.
void vstr_init_len(vstr_t* vstr, size_t len) {
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

void vstr_init_fixed_buf(vstr_t* vstr, size_t alloc, char* buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

// The printer keeps a pointer to vstr, which must stay in place for as long as print is used.
void vstr_init_print(vstr_t* vstr, size_t alloc, qx_print_t* print) {
    vstr_init(vstr, alloc);
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

vstr_t* vstr_new(size_t alloc) {
    auto* vstr = static_cast<vstr_t*>(m_malloc(sizeof(vstr_t)));
    vstr_init(vstr, alloc);
    return vstr;
}

void vstr_clear(vstr_t* vstr) {
    if (!vstr->fixed_buf) {
        m_free(vstr->buf);
    }
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
}

// Also releases the vstr_t itself, so it suits strings from vstr_new; one embedded in another
// object or on the stack needs vstr_clear.
void vstr_free(vstr_t* vstr) {
    if (vstr == nullptr) {
        return;
    }
    vstr_clear(vstr);
    m_free(vstr);
}

// Makes room without changing len: the caller writes at the returned pointer and then accounts for
// the bytes itself.
char* vstr_extend(vstr_t* vstr, size_t n) {
    if (n > vstr->alloc - vstr->len) {
        if (n > SIZE_MAX - vstr->alloc) {
            m_malloc_fail(n);
        }
        resize(vstr, vstr->alloc + n);
    }
    return vstr->buf + vstr->len;
}

char* vstr_add_len(vstr_t* vstr, size_t n) {
    ensure_extra(vstr, n);
    char* p = vstr->buf + vstr->len;
    vstr->len += n;
    return p;
}

// The terminator lies beyond len, so it isn't counted and the next addition overwrites it. A full
// fixed buffer raises here.
char* vstr_null_terminated_str(vstr_t* vstr) {
    if (vstr->len == vstr->alloc) {
        vstr_extend(vstr, 1);
    }
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}

void vstr_add_byte(vstr_t* vstr, uint8_t b) {
    *vstr_add_len(vstr, 1) = static_cast<char>(b);
}

void vstr_add_char(vstr_t* vstr, uint32_t c) {
    if (c < 0x80) {
        vstr_add_byte(vstr, static_cast<uint8_t>(c));
        return;
    }
    size_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    auto* p = reinterpret_cast<uint8_t*>(vstr_add_len(vstr, n));
    static constexpr uint8_t lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Fills continuation bytes from the last backwards, six bits each. For 0x20AC, n is 3: 0xAC,
    // then 0x82, and the remaining 2 joins 0xE0 as 0xE2.
    for (size_t i = n - 1; i > 0; i--) {
        p[i] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    p[0] = static_cast<uint8_t>(lead[n] | c);
}

void vstr_add_str(vstr_t* vstr, const char* str) {
    vstr_add_strn(vstr, str, strlen(str));
}

void vstr_add_strn(vstr_t* vstr, const char* str, size_t len) {
    if (len == 0) {
        return;
    }
    memcpy(vstr_add_len(vstr, len), str, len);
}

// A position past the end appends. The gap keeps whatever bytes were there until the caller
// overwrites them.
void vstr_ins_blank_bytes(vstr_t* vstr, size_t byte_pos, size_t byte_len) {
    size_t old_len = vstr->len;
    if (byte_pos > old_len) {
        byte_pos = old_len;
    }
    vstr_add_len(vstr, byte_len);
    // Uses old_len because vstr_add_len has already raised len, and rereads buf because it may
    // have moved.
    memmove(vstr->buf + byte_pos + byte_len, vstr->buf + byte_pos, old_len - byte_pos);
}

void vstr_cut_tail_bytes(vstr_t* vstr, size_t bytes_to_cut) {
    vstr->len = bytes_to_cut > vstr->len ? 0 : vstr->len - bytes_to_cut;
}

void vstr_cut_out_bytes(vstr_t* vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    }
    // Comparing with the remaining length avoids overflow in byte_pos + bytes_to_cut.
    if (bytes_to_cut >= vstr->len - byte_pos) {
        vstr->len = byte_pos;
        return;
    }
    // With len 10, position 3 and 4 bytes cut, the 3 bytes at 7 move to 3 and len becomes 6.
    memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut, vstr->len - byte_pos - bytes_to_cut);
    vstr->len -= bytes_to_cut;
}

void vstr_print_strn(void* data, const char* str, size_t len) {
    vstr_add_strn(static_cast<vstr_t*>(data), str, len);
}

// The non-raising counterpart of ensure_extra: on false the string is unchanged, on true n more
// bytes fit without growing.
bool vstr_room_maybe(vstr_t* vstr, size_t n) {
    if (n <= vstr->alloc - vstr->len) {
        return true;
    }
    if (vstr->fixed_buf || too_big_to_grow(vstr, n)) {
        return false;
    }
    size_t new_alloc = grown_alloc(vstr, n);
    auto* grown = static_cast<char*>(m_realloc_maybe(vstr->buf, new_alloc, true));
    if (grown == nullptr) {
        return false;
    }
    vstr->buf = grown;
    vstr->alloc = new_alloc;
    return true;
}

void vstr_fit(vstr_t* vstr) {
    // One byte beyond len is kept so that vstr_null_terminated_str need not grow the buffer again.
    size_t keep = vstr->len + 1;
    if (vstr->fixed_buf || keep >= vstr->alloc) {
        return;
    }
    // Shrinking in place fails only while the heap is locked; the room then stays.
    auto* kept = static_cast<char*>(m_realloc_maybe(vstr->buf, keep, false));
    if (kept != nullptr) {
        vstr->buf = kept;
        vstr->alloc = keep;
    }
}
