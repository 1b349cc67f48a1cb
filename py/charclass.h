/*
 * ASCII character classes over one 128-entry table of class bits. Code points
 * from 128 up belong to no class, so the tests are plain table reads with a
 * range check; case mapping touches ASCII letters only.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/unicode.h"

bool unichar_isspace(unichar c);
bool unichar_isalpha(unichar c);
bool unichar_isprint(unichar c);
bool unichar_isdigit(unichar c);
bool unichar_isxdigit(unichar c);
bool unichar_isupper(unichar c);
bool unichar_islower(unichar c);
// Letter, digit or '_'.
bool unichar_isident(unichar c);
unichar unichar_tolower(unichar c);
unichar unichar_toupper(unichar c);
// Meaningful only for hex digits.
int unichar_xdigit_value(unichar c);

// Characters (not bytes) before p in the UTF-8 text at start.
size_t utf8_ptr_to_index(const uint8_t* start, const uint8_t* p);
