/*
 * The regular-expression byte program: a compiler from pattern text and a
 * backtracking matcher over it. Offsets in the code are signed bytes relative
 * to the byte after their two-byte instruction, so every jump, class count and
 * capture slot is checked to fit when the program is sized. On a text subject
 * the matcher steps over whole UTF-8 characters and records captures only on
 * character boundaries, so every piece it reports is valid text.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct re1_5_prog_t {
    int bytelen;  // bytes of code
    int len;      // instructions
    int sub;      // capturing groups
    uint8_t insts[];
};

enum : uint8_t {
    RE_CHAR = 1,
    RE_ANY = 2,
    RE_CLASS = 3,
    RE_CLASSNOT = 4,
    RE_NAMEDCLASS = 5,
    RE_BOL = 0x50,
    RE_EOL = 0x51,
    RE_JMP = 0x60,
    RE_SPLIT = 0x61,
    RE_RSPLIT = 0x62,
    RE_SAVE = 0x7e,
    RE_MATCH = 0x7f,
};

// Where an anchored match starts: right after the unanchored prefix.
constexpr int RE1_5_ANCHORED_START = 5;

// Bytes of code for the pattern, or -1 for a pattern that cannot be compiled.
int re1_5_sizecode(const char* re, size_t len);
// Fills prog (sized by re1_5_sizecode); the number of pattern bytes consumed,
// which is short of the whole pattern at an unmatched closing parenthesis.
size_t re1_5_compilecode(re1_5_prog_t* prog, const char* re, size_t len);

struct re1_5_subject_t {
    const char* begin;  // the whole subject: Bol compares with it
    const char* end;    // the end position
    bool text;          // UTF-8 text: step over whole characters
};

// caps holds nsub positions (null for none); the match starts at sp.
bool re1_5_match(const re1_5_prog_t* prog, bool anchored, const re1_5_subject_t* subj, const char* sp, const char** caps,
                 int nsub);
