// Printers and formatted printing. A printer is a sink and its write function;
// all text output (console, strings, exception messages, streams) goes through
// one, so the formatting here is written once. Padding is cut from constant
// patterns in chunks; compressed formats are expanded on the stack.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "supervisor/shared/translate/compressed_string.h"

typedef void (*qx_print_strn_t)(void* data, const char* str, size_t len);

struct qx_print_t {
    void* data;
    qx_print_strn_t print_strn;
};

// The console (LF becomes CR LF) and sys.stdout.
extern const qx_print_t qx_plat_print;
extern const qx_print_t qx_sys_stdout_print;

// Printing flags, shared with int and string formatting.
enum : unsigned {
    QX_PF_FLAG_LEFT_ADJUST = 0x001,
    QX_PF_FLAG_SHOW_SIGN = 0x002,
    QX_PF_FLAG_SPACE_SIGN = 0x004,
    QX_PF_FLAG_SHOW_PREFIX = 0x008,
    QX_PF_FLAG_PAD_AFTER_SIGN = 0x010,
    QX_PF_FLAG_CENTER_ADJUST = 0x020,
    QX_PF_FLAG_ADD_PERCENT = 0x040,
    QX_PF_FLAG_SHOW_OCTAL_LETTER = 0x080,
    QX_PF_FLAG_ALWAYS_DECIMAL = 0x100,
};
constexpr unsigned QX_PF_FLAG_SEP_POS = 9;  // bits 16..9: the digit-group separator

inline unsigned qx_pf_separator(unsigned flags) {
    return (flags >> QX_PF_FLAG_SEP_POS) & 0xff;
}

int qx_print_str(const qx_print_t* print, const char* str);
int qx_print_strn(const qx_print_t* print, const char* str, size_t len, unsigned flags, char fill, int width);
int qx_print_float(const qx_print_t* print, float f, char fmt, unsigned flags, char fill, int width, int prec);

int qx_printf(const qx_print_t* print, const char* fmt, ...);
int qx_vprintf(const qx_print_t* print, const char* fmt, va_list args);
int qx_cprintf(const qx_print_t* print, qx_rom_error_text_t fmt, ...);
int qx_vcprintf(const qx_print_t* print, qx_rom_error_text_t fmt, va_list args);

// Float text (number formatting): writes a NUL-terminated text, returns its length.
int qx_format_float(char* buf, size_t buf_size, char fmt, int prec, float f, char sign);
