/*
 * The continuation rule: one scan of the text with a quote state and bracket
 * counts (brackets inside strings do not count).
 */
#include "py/repl.h"

#include <cctype>
#include <cstring>

namespace {

// Decides whether the prompt should ask for another line, by looking at the characters alone and
// without parsing. The scan leaves a quote state and three bracket counts, and the tests after it
// run in order: an open triple-quoted string, an open bracket, a final backslash, then a compound
// statement. The words listed here matter for that last test and are compared with the very start
// of the input.
constexpr const char* const COMPOUND_WORDS[] = {"if", "while", "for", "try", "with", "def", "class", "async"};

enum class quote_t { none, single, dbl, triple_single, triple_dbl };

// Bytes from 0x80 up belong to UTF-8 sequences and count as part of a name.
bool is_id_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool starts_compound(const char* input) {
    if (input[0] == '@') {
        return true;
    }
    for (const char* word : COMPOUND_WORDS) {
        size_t n = strlen(word);
        // The next character must end the word: "if x:" matches, "iffy = 1" does not.
        if (strncmp(input, word, n) == 0 && !is_id_char(input[n])) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool qx_repl_continue_with_input(const char* input) {
    if (input[0] == '\0') {
        return false;
    }
    quote_t q = quote_t::none;
    int paren = 0, bracket = 0, brace = 0;
    const char* i = input;
    for (; *i != '\0'; ++i) {
        char c = *i;
        if (c == '\'' || c == '"') {
            bool triple = i[1] == c && i[2] == c;
            quote_t single = c == '\'' ? quote_t::single : quote_t::dbl;
            quote_t tri = c == '\'' ? quote_t::triple_single : quote_t::triple_dbl;
            if (q == quote_t::none) {
                q = triple ? tri : single;
                // Skips two of the three quotes; the loop's own step passes the third.
                i += triple ? 2 : 0;
            } else if (q == tri && triple) {
                q = quote_t::none;
                i += 2;
            } else if (q == single) {
                q = quote_t::none;
            }
        } else if (c == '\\' && q != quote_t::none && (i[1] == '\'' || i[1] == '"' || i[1] == '\\')) {
            // An escaped quote must not close the string, and an escaped backslash must not escape
            // what follows it.
            ++i;
        } else if (q == quote_t::none) {
            paren += (c == '(') - (c == ')');
            bracket += (c == '[') - (c == ']');
            brace += (c == '{') - (c == '}');
        }
    }
    // The input is not empty here, so there is a character before the terminator.
    char last = i[-1];
    if (q == quote_t::triple_single || q == quote_t::triple_dbl) {
        return true;
    }
    bool in_one_line_string = q == quote_t::single || q == quote_t::dbl;
    if ((paren > 0 || bracket > 0 || brace > 0) && !in_one_line_string) {
        return true;
    }
    if (last == '\\') {
        return true;
    }
    // "if x:" asks for more; once the text ends in a newline, the block is complete.
    return starts_compound(input) && last != '\n';
}
