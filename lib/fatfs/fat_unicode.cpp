/*
 * Character conversions of the FAT layer: UTF-8 at the interface, UTF-16 in
 * long names, code page 437 in short names.
 *
 * Case folding covers the alphabets that have case in the Basic Multilingual
 * Plane's European blocks (Latin-1, Latin Extended-A, Greek, Cyrillic) and the
 * full-width Latin letters; other characters compare as they are.
 */
#include "lib/fatfs/fat_internal.h"

namespace tn_fat {

// Indexed by the code-page byte minus 0x80 and searched backwards by uni_to_oem, so the position
// of each value is its meaning: entry 1 makes byte 0x81 U+00FC.
static constexpr WCHAR kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Maps one unit to one unit, so folding never changes a name's length. A character without a
// single-unit capital here, such as U+00DF, comes back unchanged.
WCHAR wtoupper(WCHAR c)
{
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') ? WCHAR(c - 0x20) : c;
    }
    // In these ranges the capital is exactly 0x20 lower: U+00E9 gives U+00C9, U+0430 gives U+0410.
    // The division sign U+00F7 sits among letters but has no case, and final sigma U+03C2 is left
    // to the switch, since 0x20 below it is no letter.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A)) {
        return WCHAR(c - 0x20);
    }
    // Letters whose capital is at an irregular distance, often in another block. They have to be
    // handled before the pair rule below, which would turn U+017F into U+017E.
    switch (c) {
    case 0xB5: return 0x39C;
    case 0xFF: return 0x178;
    case 0x131: return 'I';
    case 0x17F: return 'S';
    case 0x3AC: return 0x386;
    case 0x3AD: case 0x3AE: case 0x3AF: return WCHAR(c - 0x25);
    case 0x3C2: return 0x3A3;
    case 0x3CC: return 0x38C;
    case 0x3CD: case 0x3CE: return WCHAR(c - 0x3F);
    default: break;
    }
    if (c >= 0x450 && c <= 0x45F) return WCHAR(c - 0x50);
    // Latin Extended-A pairs: upper at the even code, except in the two runs
    // that start on an odd code.
    bool odd_run = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // The excluded codes have no partner next to them. Without the exclusion, U+0149 is odd and
    // would fold to U+0148, an unrelated letter.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x178) {
        // U+0101 is odd and folds to U+0100; in the odd runs the parity is swapped, so U+013A
        // folds to U+0139.
        bool lower = odd_run ? (c & 1) == 0 : (c & 1) == 1;
        return lower ? WCHAR(c - 1) : c;
    }
    return c;
}

WCHAR oem_to_uni(BYTE c)
{
    return c < 0x80 ? WCHAR(c) : kOemHigh[c - 0x80];
}

// Expects a character already folded by wtoupper: the table holds small letters too, and an
// unfolded one would be found under its own code. U+0000 also returns 0, the same as no match.
BYTE uni_to_oem(WCHAR upper)
{
    if (upper < 0x80) return BYTE(upper);
    for (UINT i = 0; i < 128; i++) {
        if (kOemHigh[i] == upper) return BYTE(0x80 + i);
    }
    return 0;
}

// Leaves cp untouched when it returns 0. The terminator decodes as one byte with value 0, so
// callers test for the end of the string themselves.
UINT utf8_decode(const TCHAR* s, DWORD* cp)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(s);
    BYTE b = p[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    UINT n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || b >= 0xF8) return 0;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 bits for n = 2, 3 or 4. For C3 A9, v
    // starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
    DWORD v = b & (0x7F >> n);
    for (UINT i = 1; i < n; i++) {
        // A string cut off inside a sequence stops here, because its NUL is not a continuation
        // byte; nothing after the terminator is read.
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    static constexpr DWORD kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects forms longer than necessary, so a character has just one accepted spelling: C0 80
    // decodes to 0, below the two-byte minimum of 0x80. Surrogates and values above U+10FFFF are
    // refused as well.
    if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return n;
}

// Writes no terminator and checks nothing: the caller provides room for 4 bytes and a valid code
// point. U+00E9 becomes C3 A9.
UINT utf8_encode(DWORD cp, TCHAR* out)
{
    BYTE* o = reinterpret_cast<BYTE*>(out);
    if (cp < 0x80) {
        o[0] = BYTE(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = BYTE(0xC0 | cp >> 6);
        o[1] = BYTE(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = BYTE(0xE0 | cp >> 12);
        o[1] = BYTE(0x80 | (cp >> 6 & 0x3F));
        o[2] = BYTE(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = BYTE(0xF0 | cp >> 18);
    o[1] = BYTE(0x80 | (cp >> 12 & 0x3F));
    o[2] = BYTE(0x80 | (cp >> 6 & 0x3F));
    o[3] = BYTE(0x80 | (cp & 0x3F));
    return 4;
}

bool utf16_to_utf8(const WCHAR* s, UINT len, TCHAR* out, UINT size)
{
    UINT o = 0;
    for (UINT i = 0; i < len; i++) {
        DWORD cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < len && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra i++ consumes the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;   // a lone surrogate has no UTF-8 form
        }
        TCHAR tmp[4];
        UINT n = utf8_encode(cp, tmp);
        // Equality fails too, which keeps a byte for the NUL: with size 4 and 2 bytes written,
        // another 2-byte character is refused. After a failure, out may hold text without a
        // terminator.
        if (o + n >= size) return false;
        memcpy(out + o, tmp, n);
        o += n;
    }
    // Matters for an empty input with size 0; the loop has already kept room otherwise.
    if (o >= size) return false;
    out[o] = 0;
    return true;
}

}  // namespace tn_fat
