/*
 * The class table is built at compile time from the class definitions, so the
 * bits cannot drift from the ranges they stand for.
 */
#include "py/charclass.h"

namespace {

// Answers character-class questions by masking one byte of flags per ASCII code. class_of computes
// the flags, make_table runs it over codes 0 to 127 to initialise the constant table, and has does
// the range check and the mask for the public tests. A mask with several bits asks for membership
// in at least one of the classes, which the identifier test uses.
enum : uint8_t {
    FL_PRINT = 0x01,
    FL_SPACE = 0x02,
    FL_DIGIT = 0x04,
    FL_ALPHA = 0x08,
    FL_UPPER = 0x10,
    FL_LOWER = 0x20,
    FL_XDIGIT = 0x40,
};

constexpr uint8_t class_of(unsigned c) {
    uint8_t f = 0;
    // Codes 9 to 13 count as printable as well as space, so a tab passes both tests.
    if ((c >= 9 && c <= 13) || c == ' ') {
        f |= FL_SPACE | FL_PRINT;
    }
    if (c >= 0x20 && c <= 0x7e) {
        f |= FL_PRINT;
    }
    if (c >= '0' && c <= '9') {
        f |= FL_DIGIT | FL_XDIGIT;
    }
    if (c >= 'A' && c <= 'Z') {
        f |= FL_ALPHA | FL_UPPER | (c <= 'F' ? FL_XDIGIT : 0);
    }
    if (c >= 'a' && c <= 'z') {
        f |= FL_ALPHA | FL_LOWER | (c <= 'f' ? FL_XDIGIT : 0);
    }
    return f;
}

struct class_table_t {
    uint8_t bits[128];
};

constexpr class_table_t make_table() {
    class_table_t t{};
    for (unsigned c = 0; c < 128; ++c) {
        t.bits[c] = class_of(c);
    }
    return t;
}

constinit const class_table_t attr = make_table();

bool has(unichar c, uint8_t flags) {
    return c < 128 && (attr.bits[c] & flags) != 0;
}

}  // namespace

bool unichar_isspace(unichar c) { return has(c, FL_SPACE); }
bool unichar_isalpha(unichar c) { return has(c, FL_ALPHA); }
bool unichar_isprint(unichar c) { return has(c, FL_PRINT); }
bool unichar_isdigit(unichar c) { return has(c, FL_DIGIT); }
bool unichar_isxdigit(unichar c) { return has(c, FL_XDIGIT); }
bool unichar_isupper(unichar c) { return has(c, FL_UPPER); }
bool unichar_islower(unichar c) { return has(c, FL_LOWER); }

bool unichar_isident(unichar c) {
    return c == '_' || has(c, FL_ALPHA | FL_DIGIT);
}

unichar unichar_tolower(unichar c) {
    return unichar_isupper(c) ? c + 32 : c;
}

unichar unichar_toupper(unichar c) {
    return unichar_islower(c) ? c - 32 : c;
}

// The digit 7 gives 7; for F, setting bit 0x20 makes it f, and f minus a plus 10 gives 15.
int unichar_xdigit_value(unichar c) {
    if (c <= '9') {
        return static_cast<int>(c - '0');
    }
    return static_cast<int>((c | 0x20) - 'a' + 10);
}

size_t utf8_ptr_to_index(const uint8_t* start, const uint8_t* p) {
    return utf8_charlen(start, static_cast<size_t>(p - start));
}
