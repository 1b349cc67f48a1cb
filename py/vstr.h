// vstr_t: the growable byte string behind every piece of text the runtime
// builds. The buffer is a heap block that the collector never scans (it holds
// no object words), or a caller's buffer that never grows (fixed_buf): growing
// one raises RuntimeError instead. len <= alloc always; the text is not
// NUL-terminated unless vstr_null_terminated_str asks for it.
#pragma once

#include <cstddef>
#include <cstdint>

struct qx_print_t;

struct vstr_t {
    size_t alloc;
    size_t len;
    char* buf;
    bool fixed_buf;
};

void vstr_init(vstr_t* vstr, size_t alloc);
void vstr_init_len(vstr_t* vstr, size_t len);
void vstr_init_fixed_buf(vstr_t* vstr, size_t alloc, char* buf);
void vstr_init_print(vstr_t* vstr, size_t alloc, qx_print_t* print);
vstr_t* vstr_new(size_t alloc);
void vstr_free(vstr_t* vstr);
void vstr_clear(vstr_t* vstr);

inline char* vstr_str(vstr_t* vstr) {
    return vstr->buf;
}
inline size_t vstr_len(const vstr_t* vstr) {
    return vstr->len;
}
inline void vstr_reset(vstr_t* vstr) {
    vstr->len = 0;
}

// Room for n more bytes, len unchanged (grows by exactly n when needed).
char* vstr_extend(vstr_t* vstr, size_t n);
// Room for n more bytes as the raising forms would make it, without raising:
// false when the heap (or a fixed buffer) cannot give it; nothing changes then.
bool vstr_room_maybe(vstr_t* vstr, size_t n);
// Gives the room beyond len (and one byte for a NUL) back to the heap, in place.
void vstr_fit(vstr_t* vstr);
// n more bytes counted in len; returns where they start.
char* vstr_add_len(vstr_t* vstr, size_t n);
char* vstr_null_terminated_str(vstr_t* vstr);
void vstr_add_byte(vstr_t* vstr, uint8_t b);
void vstr_add_char(vstr_t* vstr, uint32_t codepoint);
void vstr_add_str(vstr_t* vstr, const char* str);
void vstr_add_strn(vstr_t* vstr, const char* str, size_t len);
void vstr_ins_blank_bytes(vstr_t* vstr, size_t byte_pos, size_t byte_len);
void vstr_cut_tail_bytes(vstr_t* vstr, size_t bytes_to_cut);
void vstr_cut_out_bytes(vstr_t* vstr, size_t byte_pos, size_t bytes_to_cut);

// The printer function that vstr_init_print installs: data is the vstr_t.
void vstr_print_strn(void* data, const char* str, size_t len);
