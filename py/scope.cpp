/*
 * Scope records and the closing-over walk (see scope.h).
 *
 * Lookups are linear: identifier tables are short, and their order is the
 * slot order, so a hash would buy nothing.
 */
#include "py/scope.h"

#include "py/misc.h"

scope_t* scope_new(scope_kind_t kind, uintptr_t pn, qstr simple_name, unsigned emit_options) {
    scope_t* scope = m_new<scope_t>(1);
    scope->kind = kind;
    scope->pn = pn;
    scope->simple_name = simple_name;
    scope->raw_code = qx_emit_glue_new_raw_code();
    scope->emit_options = static_cast<uint16_t>(emit_options);
    scope->id_info_alloc = 4;
    scope->id_info = m_new<id_info_t>(scope->id_info_alloc);
    return scope;
}

void scope_free(scope_t* scope) {
    m_free(scope->id_info);
    m_free(scope);
}

id_info_t* scope_find(scope_t* scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

id_info_t* scope_find_or_add_id(scope_t* scope, qstr qst, uint8_t kind, bool* added) {
    id_info_t* id = scope_find(scope, qst);
    if (added != nullptr) {
        *added = id == nullptr;
    }
    if (id != nullptr) {
        return id;
    }
    if (scope->id_info_len >= scope->id_info_alloc) {
        scope->id_info = m_renew<id_info_t>(scope->id_info, scope->id_info_alloc + 6u);
        scope->id_info_alloc = static_cast<uint16_t>(scope->id_info_alloc + 6);
    }
    id = &scope->id_info[scope->id_info_len++];
    id->kind = kind;
    id->flags = 0;
    id->local_num = 0;
    id->qst = qst;
    return id;
}

id_info_t* scope_find_global(scope_t* scope, qstr qst) {
    while (scope->parent != nullptr) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

// Makes qst free in every scope from s outward up to the one that binds it.
static void close_over_in_parents(scope_t* s, qstr qst) {
    for (; s->parent != nullptr; s = s->parent) {
        bool added;
        id_info_t* id = scope_find_or_add_id(s, qst, ID_INFO_KIND_FREE, &added);
        if (added) {
            continue;
        }
        if (id->kind == ID_INFO_KIND_LOCAL) {
            id->kind = ID_INFO_KIND_CELL;
        }
        return;  // LOCAL became CELL; FREE or CELL already carry it
    }
}

void scope_check_to_close_over(scope_t* scope, id_info_t* id) {
    for (scope_t* s = scope->parent; s != nullptr && s->parent != nullptr; s = s->parent) {
        id_info_t* found = scope_find(s, id->qst);
        if (found == nullptr) {
            continue;
        }
        if (found->kind == ID_INFO_KIND_LOCAL || found->kind == ID_INFO_KIND_CELL || found->kind == ID_INFO_KIND_FREE) {
            id->kind = ID_INFO_KIND_FREE;
            close_over_in_parents(scope->parent, id->qst);
        }
        return;
    }
}
