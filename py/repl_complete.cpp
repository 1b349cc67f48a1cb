/*
 * Completion at the prompt: walks the dotted word from __main__ with
 * look-ups that cannot raise, then offers every interned string (all pools)
 * that starts with the prefix and names an attribute (or a built-in module
 * after "import "). Candidate lists are printed in 16-column cells, at most
 * 64 characters a line.
 */
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "py/map.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/qstr.h"
#include "py/repl.h"
#include "py/runtime_attr.h"
#include "py/state.h"

namespace {

constexpr size_t COLUMN = 16;
constexpr size_t LINE_WIDTH = 64;
constexpr char IMPORT_WORD[] = "import ";

}  // namespace

namespace {

struct search_t {
    qx_obj_t obj;  // null: built-in module names, or the names in map
    qx_map_t* map;
    const char* prefix;
    size_t prefix_len;
};

bool has_attr(qx_obj_t obj, qstr q) {
    qx_warnings_action_t saved = QX_STATE_THREAD(warnings_action);
    QX_STATE_THREAD(warnings_action) = WARNINGS_IGNORE;
    qx_obj_t dest[2];
    qx_load_method_protected(obj, q, dest, true);
    QX_STATE_THREAD(warnings_action) = saved;
    return dest[0] != QX_OBJ_NULL;
}

bool is_builtin_module(qstr q) {
    for (const qx_map_t* map : {&qx_builtin_module_map, &qx_builtin_extensible_module_map}) {
        if (qx_map_lookup(const_cast<qx_map_t*>(map), QX_OBJ_NEW_QSTR(q), QX_MAP_LOOKUP) != nullptr) {
            return true;
        }
    }
    return false;
}

size_t qstr_count() {
    const qstr_pool_t* pool = QX_STATE_VM(last_pool);
    return pool->total_prev_len + pool->len;
}

// The interned string q as a candidate: its text, or null.
const char* candidate(const search_t& s, qstr q, size_t* len) {
    const char* text = reinterpret_cast<const char*>(qstr_data(q, len));
    if (*len < s.prefix_len || strncmp(text, s.prefix, s.prefix_len) != 0) {
        return nullptr;
    }
    if (s.prefix_len == 0 && text[0] == '_') {
        return nullptr;
    }
    bool ok;
    if (s.obj != QX_OBJ_NULL) {
        ok = has_attr(s.obj, q);
    } else if (s.map != nullptr) {
        ok = qx_map_lookup(s.map, QX_OBJ_NEW_QSTR(q), QX_MAP_LOOKUP) != nullptr;
    } else {
        ok = is_builtin_module(q);
    }
    return ok ? text : nullptr;
}

void print_candidates(const search_t& s, const qx_print_t* print) {
    qx_print_str(print, "\n");
    size_t col = 0;
    for (qstr q = 1; q < qstr_count(); ++q) {
        size_t len;
        const char* text = candidate(s, q, &len);
        if (text == nullptr) {
            continue;
        }
        // The first name of a line starts it; the others go to the next
        // column that leaves at least two spaces.
        size_t gap = 0;
        if (col > 0) {
            gap = COLUMN - col % COLUMN;
            gap += gap < 2 ? COLUMN : 0;
        }
        if (col > 0 && col + gap + len > LINE_WIDTH) {
            qx_print_str(print, "\n");
            col = 0;
            gap = 0;
        }
        for (size_t i = 0; i < gap; ++i) {
            qx_print_str(print, " ");
        }
        print->print_strn(print->data, text, len);
        col += gap + len;
    }
    qx_print_str(print, "\n");
}

// The object the dotted parts before the last name, from __main__; null if any is missing.
qx_obj_t walk_dotted(const char** word, const char* end) {
    qx_obj_t obj = QX_OBJ_FROM_PTR(QX_STATE_VM(dict_main));
    qx_obj_t dest[2];
    bool first = true;
    for (const char* dot; (dot = static_cast<const char*>(memchr(*word, '.', end - *word))) != nullptr;) {
        qstr q = qstr_find_strn(*word, dot - *word);
        if (q == QX_QSTRnull) {
            return QX_OBJ_NULL;
        }
        if (first) {
            qx_map_elem_t* e = qx_map_lookup(&QX_STATE_VM(dict_main)->map, QX_OBJ_NEW_QSTR(q), QX_MAP_LOOKUP);
            obj = e == nullptr ? QX_OBJ_NULL : e->value;
            first = false;
        } else {
            qx_load_method_protected(obj, q, dest, true);
            obj = dest[0];
        }
        if (obj == QX_OBJ_NULL) {
            return QX_OBJ_NULL;
        }
        *word = dot + 1;
    }
    return obj;
}

bool is_word_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

}  // namespace

size_t qx_repl_autocomplete(const char* str, size_t len, const qx_print_t* print, const char** completion) {
    const char* end = str + len;
    const char* word = end;
    while (word > str && is_word_char(word[-1])) {
        --word;
    }
    bool after_import = len >= strlen(IMPORT_WORD) && strncmp(str, IMPORT_WORD, strlen(IMPORT_WORD)) == 0;
    search_t s = {QX_OBJ_NULL, nullptr, word, 0};
    if (!after_import) {
        s.obj = walk_dotted(&s.prefix, end);
        if (s.obj == QX_OBJ_NULL) {
            return 0;
        }
        if (s.obj == QX_OBJ_FROM_PTR(QX_STATE_VM(dict_main))) {
            s.obj = QX_OBJ_NULL;
            s.map = &QX_STATE_VM(dict_main)->map;
        }
    }
    s.prefix_len = end - s.prefix;
    const char* match = nullptr;
    size_t match_len = 0;
    size_t n_found = 0;
    for (qstr q = 1; q < qstr_count(); ++q) {
        size_t cand_len;
        const char* text = candidate(s, q, &cand_len);
        if (text == nullptr) {
            continue;
        }
        if (n_found++ == 0) {
            match = text;
            match_len = cand_len;
            continue;
        }
        size_t common = 0;
        while (common < match_len && common < cand_len && match[common] == text[common]) {
            ++common;
        }
        match_len = common;
    }
    if (n_found == 0) {
        size_t wlen = end - word;
        if (word == str && wlen >= 1 && wlen < strlen(IMPORT_WORD) && strncmp(word, IMPORT_WORD, wlen) == 0) {
            *completion = IMPORT_WORD + wlen;
            return strlen(IMPORT_WORD) - wlen;
        }
        return 0;
    }
    if (n_found == 1 || match_len > s.prefix_len) {
        *completion = match + s.prefix_len;
        return match_len - s.prefix_len;
    }
    print_candidates(s, print);
    return SIZE_MAX;
}
