/*
 * Classes made at run time and their instances; type, object and super.
 *
 * The class look-up walks the hierarchy depth first, left to right. When it
 * is asked on behalf of a slot (a special method) and reaches a native type
 * that has that slot, it answers the sentinel: the instance's native part
 * handles the operation. object is never searched as a base, so the generic
 * slots never find object's own methods and recurse into themselves.
 *
 * A class's record lives in the collected heap; its flags are the one part
 * changed after creation (subclassed, special accessors).
 */
#include "py/objtype.h"

#include <cstring>

#include "py/callsdeps.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objslice.h"
#include "py/objtype_cache.h"
#include "py/runtime_attr.h"
#include "py/runtime_call.h"
#include "py/runtime_iter.h"
#include "supervisor/shared/translate/translate.h"

namespace {
// Creates Python classes, makes their instances and routes each operation on an instance to the
// right code. type_new builds a class record whose slots point at the instance functions here.
// Those call lookup_on_instance, which answers in a pair: the member and the object to bind it to.
// A sentinel in the pair sends the work to the native object in subobj[0], which holds a marker
// until the native constructor has run. Look-ups share one class cache, which must be cleared
// whenever a class is made or changed.
constexpr uint8_t NO_SLOT = QX_SLOT_NUM;

// Carries one look-up through the walk. The walk never clears dest, so dest[0] must be null at the
// start: that it is still null afterwards is how callers learn that nothing was found. owner and
// member hold the raw result for the cache, before it is bound to an object.
struct class_lookup_t {
    qx_obj_t obj;  // the instance, the class itself (is_type) or null
    qstr attr;
    uint8_t slot;  // the native slot standing for this special method, or NO_SLOT
    qx_obj_t* dest;
    bool is_type;
    bool met_native = false;  // the walk met a native type: its answer is not kept
    const qx_obj_type_t* owner = nullptr;  // the class the member was found in, or null
    qx_obj_t member = QX_OBJ_NULL;
};
}  // namespace

// type_new sets this flag on each class it makes. It must be tested before as_instance is used,
// because only instances of such classes have the members map and the native part.
static bool is_instance_type(const qx_obj_type_t* type) {
    return (type->flags & QX_TYPE_FLAG_INSTANCE_TYPE) != 0;
}

static qx_obj_instance_t* as_instance(qx_obj_t o) {
    return static_cast<qx_obj_instance_t*>(QX_OBJ_TO_PTR(o));
}

static const qx_obj_type_t* as_type(qx_obj_t o) {
    return static_cast<const qx_obj_type_t*>(QX_OBJ_TO_PTR(o));
}

// Native types are constants and must not be written. check_bases writes only after
// is_instance_type has passed, and type_store_attr only after it has seen that the class dict is
// not fixed.
static qx_obj_type_t* mutable_type(const qx_obj_type_t* t) {
    return const_cast<qx_obj_type_t*>(t);
}

// The parent slot: null, a single type, or a tuple of types.
static qx_obj_t parent_of(const qx_obj_type_t* type) {
    return QX_OBJ_TYPE_HAS_SLOT(type, parent) ? QX_OBJ_FROM_PTR(QX_OBJ_TYPE_GET_SLOT(type, parent)) : QX_OBJ_NULL;
}

static bool native_type_has_slot(const qx_obj_type_t* type, uint8_t slot) {
    // A zero index marks an absent slot; stored indexes count from 1.
    return type->slot_index[slot] != 0;
}

static void class_lookup_found(class_lookup_t* lookup, const qx_obj_type_t* type, qx_obj_t member) {
    // The raw member is recorded before binding, because the bound pair depends on the object
    // while the cache entry serves all instances of the class.
    lookup->owner = type;
    lookup->member = member;
    if (lookup->is_type) {
        // Binding uses the class that was asked and not the base in which the member was found, so
        // a class method called on a derived class receives the derived class.
        qx_convert_member_lookup(QX_OBJ_NULL, as_type(lookup->obj), member, lookup->dest);
        return;
    }
    const qx_obj_type_t* member_type = qx_obj_get_type(member);
    if (member_type == &qx_type_property) {
        // A property is handed back unbound. The callers recognise it by its type and run its
        // getter themselves.
        lookup->dest[0] = member;
    } else if ((member_type->flags & (QX_TYPE_FLAG_BINDS_SELF | QX_TYPE_FLAG_BUILTIN_FUN)) == QX_TYPE_FLAG_BINDS_SELF) {
        // A function defined in Python, bound to the object: most method calls, without the call.
        lookup->dest[0] = member;
        lookup->dest[1] = lookup->obj;
    } else {
        qx_convert_member_lookup(lookup->obj, type, member, lookup->dest);
    }
}

// The native part of an instance whose class derives from this native type.
static bool lookup_in_native_part(class_lookup_t* lookup, const qx_obj_type_t* type) {
    if (lookup->is_type || lookup->obj == QX_OBJ_NULL || type == &qx_type_object ||
        !is_instance_type(qx_obj_get_type(lookup->obj))) {
        return false;
    }
    qx_load_method_maybe(as_instance(lookup->obj)->subobj[0], lookup->attr, lookup->dest);
    return lookup->dest[0] != QX_OBJ_NULL;
}

// At each class the order is the native slot, the class's own dict, the native part and then the
// bases. The last base is followed by the loop and earlier ones by recursion, so plain single
// inheritance uses no extra stack however long the chain is.
static void class_lookup(class_lookup_t* lookup, const qx_obj_type_t* type) {
    for (;;) {
        bool native = !is_instance_type(type);
        if (native) {
            // An answer found past this point may depend on the slot asked for or on the
            // instance's native part. The cache is keyed by class and name alone, so such a walk
            // must not be stored.
            lookup->met_native = true;
            // The slot is tested before the locals dict, so a native type that implements the
            // operation in a slot answers the sentinel even if its dict also lists the name.
            if (lookup->slot != NO_SLOT && native_type_has_slot(type, lookup->slot)) {
                lookup->dest[0] = QX_OBJ_SENTINEL;
                return;
            }
        }
        if (QX_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(type, locals_dict));
            qx_map_elem_t* elem = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(lookup->attr), QX_MAP_LOOKUP);
            if (elem != nullptr) {
                class_lookup_found(lookup, type, elem->value);
                return;
            }
        }
        if (native && lookup_in_native_part(lookup, type)) {
            return;
        }
        qx_obj_t parent = parent_of(type);
        if (parent == QX_OBJ_NULL) {
            return;
        }
        if (qx_obj_is_type(parent, &qx_type_tuple)) {
            qx_cstack_check();  // each class with several bases recurses: hierarchies may be deep
            size_t len;
            qx_obj_t* items;
            qx_obj_tuple_get(parent, &len, &items);
            // Stops one short of the end, leaving the last base to the loop. With bases (A, B), A
            // and its ancestors are searched by the recursive call and B by the next round.
            for (size_t i = 0; i + 1 < len; ++i) {
                if (items[i] == QX_OBJ_FROM_PTR(&qx_type_object)) {
                    continue;
                }
                class_lookup(lookup, as_type(items[i]));
                // The sentinel also counts as an answer, so a native base stops the search before
                // the bases to its right.
                if (lookup->dest[0] != QX_OBJ_NULL) {
                    return;
                }
            }
            // The index is valid because new_class_record stores a tuple here only for two or more
            // bases: a single base is stored directly and an empty tuple not at all.
            parent = items[len - 1];
        }
        type = as_type(parent);
        // The test comes after the step to the parent and not at the top of the loop, so
        // super_attr can still search object by starting the walk there.
        if (type == &qx_type_object) {
            return;
        }
    }
}

// The walk, answered from the cache when it has run before with nothing
// changed since. The slot asked for matters only at native types.
static void class_lookup_cached(class_lookup_t* lookup, const qx_obj_type_t* type) {
    // Walks that start at a native type are never stored, so the cache is not consulted for them.
    if (!is_instance_type(type)) {
        class_lookup(lookup, type);
        return;
    }
    qx_class_cache_entry_t* entry = qx_class_cache_entry(type, lookup->attr);
    // An entry can hold the result for another class or name, so both must match. A match with a
    // null owner is a remembered miss: dest stays null and the walk is skipped.
    if (entry->type == type && entry->attr == lookup->attr) {
        if (entry->owner != nullptr) {
            class_lookup_found(lookup, entry->owner, entry->member);
        }
        return;
    }
    // lookup_in_bases passes the same record for one base after another. Without this reset, what
    // one base left behind could be stored as the result for the next.
    lookup->met_native = false;
    lookup->owner = nullptr;
    lookup->member = QX_OBJ_NULL;
    class_lookup(lookup, type);
    if (!lookup->met_native) {
        *entry = {type, lookup->attr, lookup->owner, lookup->member};
    }
}

// One look-up on behalf of an instance: dest answers the member (or the sentinel).
static void lookup_on_instance(qx_obj_t self, qstr attr, uint8_t slot, qx_obj_t* dest) {
    dest[0] = QX_OBJ_NULL;
    dest[1] = QX_OBJ_NULL;
    class_lookup_t lookup = {self, attr, slot, dest, false};
    class_lookup_cached(&lookup, qx_obj_get_type(self));
}

// Valid only for an instance whose class has a native base, since the word for subobj[0] is not
// allocated otherwise. The result may still be the marker; inited_native_part is the form that
// rejects it.
static qx_obj_t native_part(qx_obj_t self) {
    return as_instance(self)->subobj[0];
}

// The native part handed to native code: never the marker.
static qx_obj_t inited_native_part(qx_obj_t self) {
    qx_obj_t native = native_part(self);
    qx_obj_assert_native_inited(native);
    return native;
}

// Native bases.

size_t instance_count_native_bases(const qx_obj_type_t* type, const qx_obj_type_t** last_native_base) {
    size_t count = 0;
    for (;;) {
        if (type == &qx_type_object) {
            return count;
        }
        if (!is_instance_type(type)) {
            *last_native_base = type;
            return count + 1;
        }
        qx_obj_t parent = parent_of(type);
        if (parent == QX_OBJ_NULL) {
            return count;
        }
        if (!qx_obj_is_type(parent, &qx_type_tuple)) {
            type = as_type(parent);
            continue;
        }
        qx_cstack_check();
        size_t len;
        qx_obj_t* items;
        qx_obj_tuple_get(parent, &len, &items);
        for (size_t i = 0; i < len; ++i) {
            count += instance_count_native_bases(as_type(items[i]), last_native_base);
        }
        return count;
    }
}

void qx_obj_assert_native_inited(qx_obj_t native) {
    // The marker is the initialiser function object itself, so finding it in the native part means
    // that the native constructor has not run for this instance.
    if (native == QX_OBJ_FROM_PTR(&qx_native_base_init_wrapper_obj)) {
        qx_raise_NotImplementedError(QX_ERROR_TEXT("Call super().__init__() before accessing native object."));
    }
}

// Unwraps an instance to the native object inside it. Small integers, null, native objects and
// instances without a native base come back unchanged, so the result is usable without a further
// test.
qx_obj_t qx_obj_native_value(qx_obj_t o) {
    if (!qx_obj_is_obj(o) || o == QX_OBJ_NULL || !is_instance_type(qx_obj_get_type(o))) {
        return o;
    }
    const qx_obj_type_t* native_base = nullptr;
    if (instance_count_native_bases(qx_obj_get_type(o), &native_base) == 0) {
        return o;
    }
    return inited_native_part(o);
}

qx_obj_t qx_obj_cast_to_native_base(qx_obj_t self_in, const qx_obj_type_t* native_type) {
    const qx_obj_type_t* type = qx_obj_get_type(self_in);
    // The exact type needs no conversion. Otherwise the native part is returned if the class
    // derives from native_type, and null if it does not, so callers must expect all three
    // outcomes, besides the error for a part that is not made yet.
    if (type == native_type) {
        return self_in;
    }
    if (!is_instance_type(type) || !qx_obj_is_subclass_fast(type, native_type)) {
        return QX_OBJ_NULL;
    }
    return inited_native_part(self_in);
}

// Keyword pairs from a map, behind the positional values, in a heap array.
static qx_obj_t* args_from_map(size_t n_args, const qx_obj_t* args, const qx_map_t* kw, size_t* n_kw) {
    *n_kw = kw == nullptr ? 0 : kw->used;
    // Each keyword takes two words, so 2 positional values and 1 keyword need 4. The extra word
    // keeps the request above zero when there are no arguments. The caller frees the array.
    auto* out = m_new<qx_obj_t>(n_args + 2 * *n_kw + 1);
    memcpy(out, args, n_args * sizeof(qx_obj_t));
    size_t k = n_args;
    // The table is walked by its allocated size, since filled slots may lie anywhere between empty
    // ones; the used count only sizes the array.
    for (size_t i = 0; kw != nullptr && i < kw->alloc; ++i) {
        if (qx_map_slot_is_filled(kw, i)) {
            out[k++] = kw->table[i].key;
            out[k++] = kw->table[i].value;
        }
    }
    return out;
}

// The native part of an instance, made by its native base's constructor from the class call's
// arguments. Slices cannot be subclassed: the class may be made, but not an instance of it.
static qx_obj_t new_native_part(const qx_obj_type_t* native_base, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    if (native_base == &qx_type_slice) {
        qx_raise_msg(&qx_type_NotImplementedError, QX_ERROR_TEXT("Cannot subclass slice"));
    }
    // The constructor is given the native type and not the Python class, so the native part is a
    // plain native object.
    return QX_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, n_kw, args);
}

// Does the work of super().__init__(...) when the base is native: the first argument is the
// instance and the others go to the native constructor, whose result replaces the marker. An
// instance without a native base has nothing to build and just gets None. The keyword map is
// flattened because constructors take keywords as pairs behind the positional values.
static qx_obj_t native_base_init_wrapper(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args) {
    const qx_obj_type_t* native_base = nullptr;
    qx_obj_t self = args[0];
    if (!is_instance_type(qx_obj_get_type(self)) ||
        instance_count_native_bases(qx_obj_get_type(self), &native_base) == 0) {
        return qx_const_none;
    }
    size_t n_kw;
    qx_obj_t* call_args = args_from_map(n_args - 1, args + 1, kw_args, &n_kw);
    as_instance(self)->subobj[0] = new_native_part(native_base, n_args - 1, n_kw, call_args);
    m_free(call_args);
    return qx_const_none;
}
// This object plays two parts: the function super().__init__ resolves to over a native base, and
// the marker in subobj[0]. Code that compares against its address relies on there being one such
// object.
QX_DEFINE_CONST_FUN_OBJ_KW(qx_native_base_init_wrapper_obj, 1, native_base_init_wrapper);

// Instances.

qx_obj_t qx_obj_new_instance(const qx_obj_type_t* cls, const qx_obj_type_t** native_base) {
    size_t num_native = instance_count_native_bases(cls, native_base);
    // The instance has room for one native part. type_new refuses classes with more, so this
    // states a rule that already holds.
    QX_REQUIRE(num_native <= 1);
    auto* o = static_cast<qx_obj_instance_t*>(
        qx_obj_malloc_helper(sizeof(qx_obj_instance_t) + num_native * sizeof(qx_obj_t), cls));
    qx_map_init(&o->members, 0);
    if (num_native != 0) {
        // The marker is set at once, so any use of the native part before its constructor has run
        // can be detected.
        o->subobj[0] = QX_OBJ_FROM_PTR(&qx_native_base_init_wrapper_obj);
    }
    return QX_OBJ_FROM_PTR(o);
}

// A method pair called with extra arguments.
static qx_obj_t call_pair(const qx_obj_t* pair, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    if (n_args + n_kw == 0) {
        return qx_call_method_n_kw(0, 0, pair);  // args may be null: nothing to copy
    }
    // A null second word means that there is no object to pass, as for a static method, so only
    // the caller's arguments go in.
    if (pair[1] == QX_OBJ_NULL) {
        return qx_call_function_n_kw(pair[0], n_args, n_kw, args);
    }
    return qx_call_method_self_n_kw(pair[0], pair[1], n_args, n_kw, args);
}

static qx_obj_t call_python_new(qx_obj_t new_fn, const qx_obj_type_t* cls, size_t n_args, size_t n_kw,
                                const qx_obj_t* args) {
    // Room for the class in front of the arguments: 2 positional values and 1 keyword pair make n
    // = 4 and a block of 5 words. __new__ is not bound, so the class has to be passed explicitly
    // and counts as one more positional argument.
    size_t n = n_args + 2 * n_kw;
    auto* new_args = m_new<qx_obj_t>(n + 1);
    new_args[0] = QX_OBJ_FROM_PTR(cls);
    if (n > 0) {
        memcpy(new_args + 1, args, n * sizeof(qx_obj_t));
    }
    qx_obj_t result = qx_call_function_n_kw(new_fn, n_args + 1, n_kw, new_args);
    m_free(new_args);
    return result;
}

// Runs the whole construction: __new__ or plain allocation, then __init__, then the native part if
// nothing has built it yet. object is not searched here, so a class that defines neither method
// goes straight to allocation.
qx_obj_t qx_obj_instance_make_new(const qx_obj_type_t* cls, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_cstack_check();  // an __init__ or __new__ that is the class itself makes it again, natively
    qx_obj_t found[2] = {QX_OBJ_NULL, QX_OBJ_NULL};
    class_lookup_t lookup = {QX_OBJ_NULL, QX_QSTR___new__, QX_SLOT_make_new, found, false};
    class_lookup_cached(&lookup, cls);
    const qx_obj_type_t* native_base = nullptr;
    qx_obj_t self;
    if (found[0] != QX_OBJ_NULL && found[0] != QX_OBJ_SENTINEL) {
        self = call_python_new(found[0], cls, n_args, n_kw, args);
        // If __new__ returns something that is not an instance of exactly this class, that object
        // is the result and __init__ is not run on it.
        if (qx_obj_get_type(self) != cls) {
            return self;
        }
        // Called only to fill native_base, which qx_obj_new_instance sets on the other path. The
        // check at the end needs it.
        instance_count_native_bases(cls, &native_base);
    } else {
        self = qx_obj_new_instance(cls, &native_base);
    }
    qx_obj_t init[2];
    lookup_on_instance(self, QX_QSTR___init__, QX_SLOT_make_new, init);
    // The sentinel means that the native type's constructor serves as the initialiser, so no
    // Python function is called and the native part is built below.
    if (init[0] != QX_OBJ_NULL && init[0] != QX_OBJ_SENTINEL) {
        qx_obj_t result = call_pair(init, n_args, n_kw, args);
        if (result != qx_const_none) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("__init__() should return None, not '%s'"),
                                    qx_obj_get_type_str(result));
        }
    }
    // The marker is still there if no __init__ ran or if it did not call super().__init__. The
    // native part is then made from the arguments of the class call, so the caller receives a
    // complete instance.
    if (native_base != nullptr && native_part(self) == QX_OBJ_FROM_PTR(&qx_native_base_init_wrapper_obj)) {
        as_instance(self)->subobj[0] = new_native_part(native_base, n_args, n_kw, args);
    }
    return self;
}

// Attributes of instances.

static bool is_special_lookup_exempt(qstr attr) {
    static constexpr uint16_t exempt[] = {QX_QSTR___getattr__, QX_QSTR___get__,     QX_QSTR___set__,
                                          QX_QSTR___delete__,  QX_QSTR___setattr__, QX_QSTR___delattr__,
                                          QX_QSTR___set_name__};
    for (uint16_t q : exempt) {
        if (attr == q) {
            return true;
        }
    }
    return false;
}

static qx_obj_t members_as_read_only_dict(qx_obj_instance_t* self) {
    auto* dict = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(0)));
    // Takes the map's header and then replaces the table with a copy, so the dict is a snapshot:
    // later stores on the instance neither show in it nor move its table.
    dict->map = self->members;
    if (self->members.alloc > 0) {
        dict->map.table = m_new<qx_map_elem_t>(self->members.alloc);
        memcpy(dict->map.table, self->members.table, self->members.alloc * sizeof(qx_map_elem_t));
    }
    // The fixed mark keeps the dict read-only, since a write to the copy would not reach the
    // instance.
    dict->map.is_fixed = 1;
    return QX_OBJ_FROM_PTR(dict);
}

// Index 0 is the getter, 1 the setter and 2 the deleter. One that was not given is None.
static qx_obj_t property_accessor(qx_obj_t property, size_t which) {
    return static_cast<qx_obj_property_t*>(QX_OBJ_TO_PTR(property))->proxy[which];
}

static qx_obj_t call_getter(qx_obj_t property, qx_obj_t self) {
    qx_obj_t getter = property_accessor(property, 0);
    if (getter == qx_const_none) {
        qx_raise_AttributeError(QX_ERROR_TEXT("unreadable attribute"));
    }
    return qx_call_function_1(getter, self);
}

// member.__get__(self, type(self)) when the member has one; else false. No
// native type has __get__ among its locals, so only a class made at run time
// or a native type answering names itself (a module) may give one.
static bool apply_get_descriptor(qx_obj_t member, qx_obj_t self, qx_obj_t* dest) {
    const qx_obj_type_t* member_type = qx_obj_get_type(member);
    if (!is_instance_type(member_type) && !QX_OBJ_TYPE_HAS_SLOT(member_type, attr)) {
        return false;
    }
    qx_obj_t get[4];
    qx_load_method_maybe(member, QX_QSTR___get__, get);
    if (get[0] == QX_OBJ_NULL) {
        return false;
    }
    // The first two words are the bound method pair and the arguments follow them, which is the
    // layout qx_call_method_n_kw expects. The 2 in the call counts only the words placed here.
    get[2] = self;
    get[3] = QX_OBJ_FROM_PTR(qx_obj_get_type(self));
    dest[0] = qx_call_method_n_kw(2, 0, get);
    dest[1] = QX_OBJ_NULL;
    return true;
}

// An instance's members are interned names, each once, so a small table is
// searched by word in any order. Most searches miss (a method's name), and a
// scan of a few slots costs less than the map's general look-up.
static qx_map_elem_t* find_member(qx_map_t* members, qstr attr) {
    constexpr size_t SCANNED_SLOTS = 16;
    qx_obj_t key = QX_OBJ_NEW_QSTR(attr);
    if (members->alloc > SCANNED_SLOTS) {
        return qx_map_lookup(members, key, QX_MAP_LOOKUP);
    }
    qx_map_elem_t* const end = members->table + members->alloc;
    // Scans the allocated slots and not the used count, because members may have empty slots
    // between them.
    for (qx_map_elem_t* slot = members->table; slot != end; ++slot) {
        if (slot->key == key) {
            return slot;
        }
    }
    return nullptr;
}

// Searches in a fixed order: the instance's own members, __dict__, the class and its bases, and
// last __getattr__. An own member is returned as it is, without binding or descriptor calls. dest
// stays null when nothing answers, which the caller takes as a missing attribute.
static void instance_load_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    qx_obj_instance_t* self = as_instance(self_in);
    qx_map_elem_t* elem = find_member(&self->members, attr);
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    if (attr == QX_QSTR___dict__) {
        dest[0] = members_as_read_only_dict(self);
        return;
    }
    lookup_on_instance(self_in, attr, NO_SLOT, dest);
    qx_obj_t member = dest[0];
    if (member != QX_OBJ_NULL) {
        // Without the flag neither the class nor its bases hold a property or descriptor, so the
        // member is final and the probes below are saved. type_new and type_store_attr keep this
        // flag up to date.
        if ((self->base.type->flags & QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS) == 0) {
            return;
        }
        if (qx_obj_is_type(member, &qx_type_property)) {
            dest[0] = call_getter(member, self_in);
            // A getter's result is a plain value. A leftover second word would make it look like a
            // bound method.
            dest[1] = QX_OBJ_NULL;
        } else if (dest[1] == QX_OBJ_NULL) {
            apply_get_descriptor(member, self_in, dest);
        }
        return;
    }
    if (is_special_lookup_exempt(attr)) {
        return;
    }
    qx_obj_t getattr[3];
    lookup_on_instance(self_in, QX_QSTR___getattr__, NO_SLOT, getattr);
    if (getattr[0] != QX_OBJ_NULL) {
        // The name goes behind the method pair as the single argument. The result is stored even
        // if it is None, as __getattr__ reports a missing name by raising.
        getattr[2] = QX_OBJ_NEW_QSTR(attr);
        dest[0] = qx_call_method_n_kw(1, 0, getattr);
    }
}

static bool store_member(qx_map_t* members, qstr attr, qx_obj_t value) {
    qx_obj_t key = QX_OBJ_NEW_QSTR(attr);
    // A null value asks for a delete, and the answer then tells whether the name was there. A
    // store always succeeds.
    if (value == QX_OBJ_NULL) {
        return qx_map_lookup(members, key, QX_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr;
    }
    // The look-up adds the slot if needed and returns it, so the same line creates and overwrites.
    qx_map_lookup(members, key, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return true;
}

// A class member that handles the store or delete itself; false when there is none.
static bool store_through_descriptor(qx_obj_t self_in, qstr attr, qx_obj_t value, bool* done) {
    qx_obj_t member[2];
    lookup_on_instance(self_in, attr, NO_SLOT, member);
    if (member[0] == QX_OBJ_NULL) {
        return false;
    }
    if (qx_obj_is_type(member[0], &qx_type_property)) {
        // The return value and done say different things. For a property without a setter the
        // function returns true, as the property owns the name, but leaves done false, so the
        // store fails instead of creating an instance member.
        qx_obj_t accessor = property_accessor(member[0], value == QX_OBJ_NULL ? 2 : 1);
        *done = accessor != qx_const_none;
        if (*done && value == QX_OBJ_NULL) {
            qx_call_function_1(accessor, self_in);
        } else if (*done) {
            qx_call_function_2(accessor, self_in, value);
        }
        return true;
    }
    qx_obj_t desc[4];
    qx_load_method_maybe(member[0], value == QX_OBJ_NULL ? QX_QSTR___delete__ : QX_QSTR___set__, desc);
    if (desc[0] == QX_OBJ_NULL) {
        // The class member has no method for this operation, as with an ordinary default value, so
        // the caller goes on to the hook or the instance's own members.
        return false;
    }
    desc[2] = self_in;
    desc[3] = value;
    qx_call_method_n_kw(value == QX_OBJ_NULL ? 1 : 2, 0, desc);
    *done = true;
    return true;
}

// A class without special accessors writes straight into the instance's members. Otherwise a
// property or descriptor comes first, then a __setattr__ or __delattr__ hook, and the members
// last. The hook look-up never reaches object, so object's own versions are not taken for a user's
// hook.
static bool instance_store_attr(qx_obj_t self_in, qstr attr, qx_obj_t value) {
    qx_obj_instance_t* self = as_instance(self_in);
    if ((self->base.type->flags & QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS) == 0) {
        return store_member(&self->members, attr, value);
    }
    bool done = false;
    if (store_through_descriptor(self_in, attr, value, &done)) {
        return done;
    }
    qx_obj_t hook[4];
    lookup_on_instance(self_in, value == QX_OBJ_NULL ? QX_QSTR___delattr__ : QX_QSTR___setattr__, NO_SLOT, hook);
    if (hook[0] == QX_OBJ_NULL) {
        return store_member(&self->members, attr, value);
    }
    hook[2] = QX_OBJ_NEW_QSTR(attr);
    hook[3] = value;
    qx_call_method_n_kw(value == QX_OBJ_NULL ? 1 : 2, 0, hook);
    return true;
}

void qx_obj_instance_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    // On entry a null dest[0] asks for a load; otherwise dest[1] is the value to store, or null to
    // delete. A store reports success by setting dest[0] to null, and leaving it alone means
    // failure.
    if (dest[0] == QX_OBJ_NULL) {
        instance_load_attr(self_in, attr, dest);
    } else if (instance_store_attr(self_in, attr, dest[1])) {
        dest[0] = QX_OBJ_NULL;
    }
}

// Special methods.

static void instance_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    qx_obj_t meth[2];
    lookup_on_instance(self_in, kind == PRINT_STR ? QX_QSTR___str__ : QX_QSTR___repr__, QX_SLOT_print, meth);
    // str() falls back to __repr__ when no __str__ was found, but repr() does not fall back to
    // __str__.
    if (meth[0] == QX_OBJ_NULL && kind == PRINT_STR) {
        lookup_on_instance(self_in, QX_QSTR___repr__, QX_SLOT_print, meth);
    }
    const qx_obj_type_t* type = qx_obj_get_type(self_in);
    if (meth[0] == QX_OBJ_SENTINEL) {
        qx_obj_t native = native_part(self_in);
        // An exception prints under the Python class's name. For repr the name is written here,
        // and the added flag tells the native printer that it works for a subclass.
        if (qx_obj_is_native_exception_instance(native)) {
            if (kind != PRINT_STR) {
                qx_printf(print, "%q", type->name);
            }
            kind = static_cast<qx_print_kind_t>(kind | PRINT_EXC_SUBCLASS);
        }
        qx_obj_print_helper(print, native, kind);
    } else if (meth[0] != QX_OBJ_NULL) {
        // The returned text is printed as str, so the output has no added quotes.
        qx_obj_print_helper(print, qx_call_method_n_kw(0, 0, meth), PRINT_STR);
    } else {
        qx_printf(print, "<%q object at %p>", type->name, self_in);
    }
}

qx_obj_t qx_obj_instance_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    // A __call__ (or any special method) that is itself an instance calls
    // this again with no bytecode between: the depth check ends that loop.
    qx_cstack_check();
    qx_obj_t call[2];
    lookup_on_instance(self_in, QX_QSTR___call__, QX_SLOT_call, call);
    if (call[0] == QX_OBJ_NULL) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("'%q' object isn't callable"), qx_obj_get_type(self_in)->name);
    }
    if (call[0] == QX_OBJ_SENTINEL) {
        // The native base has the call slot, so the call goes to the native object with the
        // arguments unchanged.
        return qx_call_function_n_kw(inited_native_part(self_in), n_args, n_kw, args);
    }
    return call_pair(call, n_args, n_kw, args);
}

bool qx_obj_instance_is_callable(qx_obj_t self_in) {
    qx_obj_t call[2];
    lookup_on_instance(self_in, QX_QSTR___call__, QX_SLOT_call, call);
    // The sentinel says only that the native type has a call slot, so the native object is asked
    // for the final answer.
    return call[0] == QX_OBJ_SENTINEL ? qx_obj_is_callable(native_part(self_in)) : call[0] != QX_OBJ_NULL;
}

static bool is_int(qx_obj_t o) {
    return qx_obj_is_small_int(o) || qx_obj_is_type(o, &qx_type_int);
}

// Length and truth of a native part whose type answers them without a slot
// (bytes): the runtime's own rules for the native value.
static qx_obj_t native_len_or_truth(qx_unary_op_t op, qx_obj_t self_in) {
    const qx_obj_type_t* native_base = nullptr;
    if (instance_count_native_bases(qx_obj_get_type(self_in), &native_base) == 0) {
        // Null leaves the choice to the runtime: a class without __len__ or __bool__ and without a
        // native base has no answer of its own.
        return QX_OBJ_NULL;
    }
    qx_obj_t native = inited_native_part(self_in);
    return op == QX_UNARY_OP_LEN ? qx_obj_len_maybe(native) : qx_obj_new_bool(qx_obj_is_true(native));
}

// Callers use a length as a small int at once: anything else a __len__
// returns is refused here rather than read as a count.
static qx_obj_t checked_len(qx_obj_t result) {
    // Raises for a result that is not an integer, so the range checks below work on a real number.
    qx_int_t n = qx_obj_get_int(result);
    if (n < 0) {
        qx_raise_ValueError(QX_ERROR_TEXT("__len__() should return >= 0"));
    }
    if (!QX_SMALL_INT_FITS(n)) {
        qx_raise_msg(&qx_type_OverflowError, QX_ERROR_TEXT("small int overflow"));
    }
    return QX_OBJ_NEW_SMALL_INT(n);
}

// int(), float() and complex() take back only their own type from the special method.
static bool is_conversion_result(qx_unary_op_t op, qx_obj_t result) {
    switch (op) {
        case QX_UNARY_OP_INT_MAYBE:
            return is_int(result);
        case QX_UNARY_OP_FLOAT_MAYBE:
            return qx_obj_is_float(result);
        case QX_UNARY_OP_COMPLEX_MAYBE:
            return qx_obj_is_type(result, &qx_type_complex);
        default:
            return true;
    }
}

// Handles the operators with one operand, as well as len, truth, hash and numeric conversion,
// through the matching special method. A Python method's result is checked for its operation
// before it is returned, because the runtime uses some of these values without looking at their
// type.
static qx_obj_t instance_unary_op(qx_unary_op_t op, qx_obj_t self_in) {
    qstr name = qx_unary_op_method_name[op];
    // An operation without a special method name cannot be overridden and is declined.
    if (name == 0) {
        return QX_OBJ_NULL;
    }
    qx_obj_t meth[2];
    lookup_on_instance(self_in, name, QX_SLOT_unary_op, meth);
    if (meth[0] == QX_OBJ_SENTINEL) {
        return qx_unary_op(op, inited_native_part(self_in));
    }
    // `__hash__ = None` in a class body marks its instances unhashable.
    if (op == QX_UNARY_OP_HASH && meth[0] == qx_const_none) {
        return QX_OBJ_NULL;
    }
    if (meth[0] != QX_OBJ_NULL) {
        qx_obj_t result = qx_call_method_n_kw(0, 0, meth);
        if (op == QX_UNARY_OP_HASH) {
            // A hash needs only to be a stable word, so a large integer from __hash__ is cut down
            // instead of refused.
            return QX_OBJ_NEW_SMALL_INT(qx_obj_get_int_truncated(result));
        }
        if (!is_conversion_result(op, result)) {
            qx_raise_msg(&qx_type_TypeError, nullptr);
        }
        if (op == QX_UNARY_OP_LEN) {
            return checked_len(result);
        }
        // A truth value is compared with True: a true non-bool would read as false.
        if (op == QX_UNARY_OP_BOOL && result != qx_const_true && result != qx_const_false) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("__bool__ should return bool, returned %s"), qx_obj_get_type_str(result));
        }
        return result;
    }
    if (op == QX_UNARY_OP_LEN || op == QX_UNARY_OP_BOOL) {
        return native_len_or_truth(op, self_in);
    }
    if (op != QX_UNARY_OP_HASH) {
        return QX_OBJ_NULL;
    }
    qx_obj_t eq[2];
    lookup_on_instance(self_in, QX_QSTR___eq__, NO_SLOT, eq);
    // A class that defines __eq__ but not __hash__ is unhashable: equal objects would otherwise
    // hash by address and land in different places of a dict. NO_SLOT is used because only a named
    // method counts here, not a native comparison slot.
    if (eq[0] != QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    // A native part that compares by value (bytes) hashes by value too.
    const qx_obj_type_t* native_base = nullptr;
    if (instance_count_native_bases(qx_obj_get_type(self_in), &native_base) != 0) {
        return qx_unary_op(QX_UNARY_OP_HASH, inited_native_part(self_in));
    }
    // With no equality of its own an object equals only itself, so its address serves as the hash.
    return QX_OBJ_NEW_SMALL_INT(static_cast<qx_int_t>(qx_obj_word(self_in)));
}

// An operand derived from the same native type as the other's native part
// takes part as its own native value, so that two instances of a class
// derived from int (or str, list...) combine like the built-in values.
static qx_obj_t native_operand_like(qx_obj_t native, qx_obj_t other) {
    if (!qx_obj_is_obj(other) || other == QX_OBJ_NULL || !is_instance_type(qx_obj_get_type(other))) {
        return other;
    }
    qx_obj_t other_native = qx_obj_cast_to_native_base(other, qx_obj_get_type(native));
    // An operand of another native kind is passed on as the instance, so that its own reflected
    // method can still be tried.
    return other_native != QX_OBJ_NULL ? other_native : other;
}

// A class over a native base that gives __add__ but not __iadd__ wants
// x += y to mean x = x + y, not the native base's addition.
static bool defines_plain_form(qx_obj_t lhs, qx_binary_op_t op) {
    qx_obj_t meth[2];
    // Adding the offset turns an in-place operator into its plain form. The sentinel is excluded
    // because it stands for the native operation and not for a method of the class.
    lookup_on_instance(lhs, qx_binary_op_method_name[op + QX_BINARY_OP_INPLACE_TO_PLAIN], QX_SLOT_binary_op, meth);
    return meth[0] != QX_OBJ_NULL && meth[0] != QX_OBJ_SENTINEL;
}

// Tries the special method of the left operand. Null means not supported, and lets the runtime go
// on to another form of the operation. Reflected operators arrive here with the operands already
// exchanged, so lhs is the instance whose method is sought.
static qx_obj_t instance_binary_op(qx_binary_op_t op, qx_obj_t lhs, qx_obj_t rhs) {
    qstr name = qx_binary_op_method_name[op];
    if (name == 0) {
        return QX_OBJ_NULL;
    }
    qx_obj_t meth[3];
    lookup_on_instance(lhs, name, QX_SLOT_binary_op, meth);
    // Relies on the in-place operators being numbered without gaps from the first name to the
    // last.
    bool in_place = op >= QX_BINARY_OP_INPLACE_OR && op <= QX_BINARY_OP_INPLACE_POWER;
    if (meth[0] == QX_OBJ_SENTINEL && in_place && defines_plain_form(lhs, op)) {
        return QX_OBJ_NULL;  // the caller tries the plain form, which the class overrides
    }
    if (meth[0] == QX_OBJ_SENTINEL) {
        qx_obj_t native = inited_native_part(lhs);
        qx_obj_t other = native_operand_like(native, rhs);
        // For 10 - x, where x derives from int, the reflected subtraction arrives with x as lhs
        // and 10 as rhs. Taking off the offset gives plain subtraction, and putting other first
        // restores the order 10 - x.
        if (op >= QX_BINARY_OP_REVERSE_OR && op <= QX_BINARY_OP_REVERSE_POWER) {
            // A native value has no reflected forms: other op self is the same question.
            return qx_binary_op(static_cast<qx_binary_op_t>(op - QX_BINARY_OP_PLAIN_TO_REVERSE), other, native);
        }
        qx_obj_t result = qx_binary_op(op, native, other);
        // An in-place operation that changed the native part in place leaves
        // the name bound to the instance, not to its native part.
        return in_place && result == native ? lhs : result;
    }
    if (meth[0] == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    meth[2] = rhs;
    qx_obj_t result = qx_call_method_n_kw(1, 0, meth);
    // The in operator yields a bool whatever __contains__ returned.
    if (op == QX_BINARY_OP_CONTAINS) {
        return qx_obj_new_bool(qx_obj_is_true(result));
    }
    // NotImplemented becomes null, the runtime's own sign for an unsupported pair, so other forms
    // can be tried.
    return result == qx_const_notimplemented ? QX_OBJ_NULL : result;
}

static qx_obj_t instance_subscr(qx_obj_t self_in, qx_obj_t index, qx_obj_t value) {
    // The value encodes the operation: the sentinel loads, null deletes and anything else stores.
    qstr name = value == QX_OBJ_SENTINEL ? QX_QSTR___getitem__
                : value == QX_OBJ_NULL   ? QX_QSTR___delitem__
                                         : QX_QSTR___setitem__;
    qx_obj_t meth[4];
    lookup_on_instance(self_in, name, QX_SLOT_subscr, meth);
    if (meth[0] == QX_OBJ_SENTINEL) {
        const qx_obj_type_t* native_base = nullptr;
        instance_count_native_bases(qx_obj_get_type(self_in), &native_base);
        // The slot receives the instance and not its native part, and has to find the native
        // object itself, as the tuple's subscription does through tuple_subclass_helper.
        return QX_OBJ_TYPE_GET_SLOT(native_base, subscr)(self_in, index, value);
    }
    if (meth[0] == QX_OBJ_NULL) {
        return QX_OBJ_NULL;
    }
    meth[2] = index;
    meth[3] = value;
    // Only a store passes the value, so __getitem__ and __delitem__ get the index alone and
    // meth[3] is not read.
    bool is_store = value != QX_OBJ_SENTINEL && value != QX_OBJ_NULL;
    qx_obj_t result = qx_call_method_n_kw(is_store ? 2 : 1, 0, meth);
    // Stores and deletes answer None whatever the method returned, since a null would be read as
    // an unsupported operation.
    return value == QX_OBJ_SENTINEL ? result : qx_const_none;
}

qx_obj_t qx_obj_instance_getiter(qx_obj_t self_in, qx_obj_iter_buf_t* iter_buf) {
    qx_obj_t meth[2];
    lookup_on_instance(self_in, QX_QSTR___iter__, QX_SLOT_iter, meth);
    if (meth[0] == QX_OBJ_SENTINEL) {
        // The caller's buffer is offered only to a native iterator; a Python __iter__ returns an
        // object of its own.
        return qx_getiter(inited_native_part(self_in), iter_buf);
    }
    return meth[0] == QX_OBJ_NULL ? QX_OBJ_NULL : qx_call_method_n_kw(0, 0, meth);
}

static int instance_get_buffer(qx_obj_t self_in, qx_buffer_info_t* bufinfo, qx_uint_t flags) {
    qx_obj_t meth[2];
    lookup_on_instance(self_in, QX_QSTR_, QX_SLOT_buffer, meth);
    // Only a native base can supply a buffer, so any answer but the sentinel ends with the
    // non-zero failure code.
    if (meth[0] != QX_OBJ_SENTINEL) {
        return 1;
    }
    qx_obj_t native = inited_native_part(self_in);
    return QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(native), buffer)(native, bufinfo, flags);
}

// Making a class.

// The method pair of o, or null in dest[0]; a look-up that raises counts as none.
static void load_method_swallowing_errors(qx_obj_t o, qstr name, qx_obj_t* dest) {
    dest[0] = QX_OBJ_NULL;
    dest[1] = QX_OBJ_NULL;
    nlr_buf_t nlr;
    // The handler is popped only on the normal path, since a raise has already removed it. The
    // other branch clears dest[0], so a half-finished look-up is not taken for a result.
    if (nlr_push(&nlr) == 0) {
        qx_load_method_maybe(o, name, dest);
        nlr_pop();
    } else {
        dest[0] = QX_OBJ_NULL;
    }
}

static bool has_method_swallowing_errors(qx_obj_t o, qstr name) {
    qx_obj_t dest[2];
    load_method_swallowing_errors(o, name, dest);
    return dest[0] != QX_OBJ_NULL;
}

// Decides whether a class member forces the slower attribute paths. __getattr__ is not among the
// names because instance_load_attr tries it with or without the flag.
static bool is_special_accessor(qx_obj_t key, qx_obj_t value) {
    if (key == QX_OBJ_NEW_QSTR(QX_QSTR___setattr__) || key == QX_OBJ_NEW_QSTR(QX_QSTR___delattr__) ||
        qx_obj_is_type(value, &qx_type_property)) {
        return true;
    }
    return has_method_swallowing_errors(value, QX_QSTR___get__) ||
           has_method_swallowing_errors(value, QX_QSTR___set__) ||
           has_method_swallowing_errors(value, QX_QSTR___delete__);
}

// A name given as a str; anything else is a TypeError without a message.
static qstr name_from_str(qx_obj_t name) {
    if (!qx_obj_is_str(name)) {
        qx_raise_msg(&qx_type_TypeError, nullptr);
    }
    return qx_obj_str_get_qstr(name);
}

// Checks every base; answers the flags the class inherits.
static uint16_t check_bases(size_t n_bases, const qx_obj_t* bases) {
    uint16_t inherited = 0;
    for (size_t i = 0; i < n_bases; ++i) {
        if (!qx_obj_is_type(bases[i], &qx_type_type)) {
            qx_raise_msg(&qx_type_TypeError, nullptr);
        }
        const qx_obj_type_t* base = as_type(bases[i]);
        // Without a constructor there would be no way to make the native part, so such a type
        // cannot be a base.
        if (!QX_OBJ_TYPE_HAS_SLOT(base, make_new)) {
            qx_raise_TypeError_varg(QX_ERROR_TEXT("type '%q' isn't an acceptable base type"), base->name);
        }
        if (is_instance_type(base)) {
            // A subclass copies the accessor flag when it is created. This mark lets
            // type_store_attr refuse a later change to the base that the subclass's copy would
            // miss.
            mutable_type(base)->flags |= QX_TYPE_FLAG_IS_SUBCLASSED;
        }
        inherited |= base->flags & QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS;
    }
    return inherited;
}

// Lays out the record with a fixed position for each slot. The numbers count from 1, so the
// iterator, registered as 8, is written to array element 7; it is set by hand because its entry is
// stored under the getiter member.
static qx_obj_type_t* new_class_record(qstr name, uint16_t flags, qx_obj_t bases_tuple, size_t n_bases,
                                       const qx_obj_t* bases, qx_obj_dict_t* locals) {
    auto* t = static_cast<qx_obj_type_t*>(qx_obj_malloc_helper(QX_OBJ_TYPE_FULL_SIZE, &qx_type_type));
    t->flags = flags;
    t->name = static_cast<uint16_t>(name);
    QX_OBJ_TYPE_SET_SLOT(t, make_new, qx_obj_instance_make_new, 1);
    QX_OBJ_TYPE_SET_SLOT(t, print, instance_print, 2);
    QX_OBJ_TYPE_SET_SLOT(t, call, qx_obj_instance_call, 3);
    QX_OBJ_TYPE_SET_SLOT(t, unary_op, instance_unary_op, 4);
    QX_OBJ_TYPE_SET_SLOT(t, binary_op, instance_binary_op, 5);
    QX_OBJ_TYPE_SET_SLOT(t, attr, qx_obj_instance_attr, 6);
    QX_OBJ_TYPE_SET_SLOT(t, subscr, instance_subscr, 7);
    t->slot_index[QX_SLOT_iter] = 8;
    qx_obj_type_slots_mutable(t)[7].getiter = qx_obj_instance_getiter;
    QX_OBJ_TYPE_SET_SLOT(t, buffer, instance_get_buffer, 9);
    QX_OBJ_TYPE_SET_SLOT(t, locals_dict, locals, 10);
    // Without bases the parent slot stays absent, which is what ends the walks over the hierarchy.
    if (n_bases == 0) {
        return t;
    }
    // One base is stored directly and several as the tuple. Code that reads the slot depends on
    // this to tell the two apart and never to meet an empty tuple.
    QX_OBJ_TYPE_SET_SLOT(t, parent, n_bases == 1 ? bases[0] : bases_tuple, 11);
    const qx_obj_type_t* first = as_type(bases[0]);
    // The protocol comes from the first base alone. Its functions are then called with the Python
    // instance and must find the native object themselves, as native_stringio does.
    if (QX_OBJ_TYPE_HAS_SLOT(first, protocol)) {
        QX_OBJ_TYPE_SET_SLOT(t, protocol, QX_OBJ_TYPE_GET_SLOT(first, protocol), 12);
    }
    return t;
}

static void call_set_names(qx_obj_t cls, qx_obj_dict_t* locals) {
    size_t cursor = 0;
    for (qx_map_elem_t* e; (e = dict_iter_next(locals, &cursor)) != nullptr;) {
        qx_obj_t set_name[4];
        // Only the search for __set_name__ hides errors. An error raised by the method itself
        // leaves this function and reaches whoever is creating the class.
        load_method_swallowing_errors(e->value, QX_QSTR___set_name__, set_name);
        if (set_name[0] != QX_OBJ_NULL) {
            set_name[2] = cls;
            set_name[3] = e->key;
            qx_call_method_n_kw(2, 0, set_name);
        }
    }
}

// The class keeps a dict of its own: one the caller still holds (type()'s
// argument, locals() in the class body) could change the class unseen.
static qx_obj_dict_t* own_locals(qx_obj_t dict_in) {
    auto* locals = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(dict_in));
    // A fixed dict cannot be changed by its holder, so sharing it is enough.
    if (locals->map.is_fixed) {
        return locals;
    }
    return static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_dict_copy(dict_in)));
}

// Makes a class in a set order: check the arguments and bases, copy the dict, work out the flags,
// build the record, check the layout, wrap __new__, clear the cache and only then call the
// __set_name__ hooks, which may already use the finished class.
static qx_obj_t type_new(qx_obj_t name_in, qx_obj_t bases_in, qx_obj_t dict_in) {
    qstr name = name_from_str(name_in);
    if (!qx_obj_is_type(bases_in, &qx_type_tuple) || !qx_obj_is_dict_or_ordereddict(dict_in)) {
        qx_raise_msg(&qx_type_TypeError, nullptr);
    }
    size_t n_bases;
    qx_obj_t* bases;
    qx_obj_tuple_get(bases_in, &n_bases, &bases);
    uint16_t flags = QX_TYPE_FLAG_INSTANCE_TYPE | QX_TYPE_FLAG_EQ_NOT_REFLEXIVE | QX_TYPE_FLAG_EQ_CHECKS_OTHER_TYPE |
                     QX_TYPE_FLAG_EQ_HAS_NEQ_TEST | check_bases(n_bases, bases);
    auto* locals = own_locals(dict_in);
    size_t cursor = 0;
    // The condition is tested before each step, so an inherited flag skips the scan entirely and
    // the first accessor found ends it.
    for (qx_map_elem_t* e; (flags & QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS) == 0 &&
                           (e = dict_iter_next(locals, &cursor)) != nullptr;) {
        if (is_special_accessor(e->key, e->value)) {
            flags |= QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS;
        }
    }
    qx_obj_type_t* t = new_class_record(name, flags, bases_in, n_bases, bases, locals);
    const qx_obj_type_t* native_base = nullptr;
    // The count follows the parent slot, so it can only be taken once the record exists. A class
    // over both int and str counts 2 and is refused, as an instance has one place for a native
    // part.
    if (instance_count_native_bases(t, &native_base) > 1) {
        qx_raise_TypeError(QX_ERROR_TEXT("multiple bases have instance lay-out conflict"));
    }
    // A plain function under __new__ is wrapped as a static method, because it receives the class
    // as an ordinary first argument and must not be bound to an object.
    qx_map_elem_t* new_entry = qx_map_lookup(&locals->map, QX_OBJ_NEW_QSTR(QX_QSTR___new__), QX_MAP_LOOKUP);
    if (new_entry != nullptr && qx_obj_is_obj(new_entry->value) && new_entry->value != QX_OBJ_NULL &&
        (qx_obj_get_type(new_entry->value)->flags & QX_TYPE_FLAG_BINDS_SELF) != 0) {
        auto* sm = qx_obj_malloc<qx_obj_static_class_method_t>(&qx_type_staticmethod);
        sm->fun = new_entry->value;
        new_entry->value = QX_OBJ_FROM_PTR(sm);
    }
    // Cache entries are matched by the address of the class record, so an entry left from an
    // earlier record at this address must not answer for the new class.
    qx_class_cache_clear();
    call_set_names(QX_OBJ_FROM_PTR(t), locals);
    return QX_OBJ_FROM_PTR(t);
}

// type

static qx_obj_t type_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(1, 3, false));
    if (n_args == 1) {
        return QX_OBJ_FROM_PTR(qx_obj_get_type(args[0]));
    }
    // The range check above lets two arguments through, so that count is turned away here.
    if (n_args != 3) {
        qx_raise_TypeError(QX_ERROR_TEXT("type takes 1 or 3 arguments"));
    }
    return type_new(args[0], args[1], args[2]);
}

static qx_obj_t type_call(qx_obj_t self_in, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    const qx_obj_type_t* self = as_type(self_in);
    // Calling a class runs its constructor slot: qx_obj_instance_make_new for run-time classes,
    // the type's own function for native ones.
    if (!QX_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        qx_raise_TypeError_varg(QX_ERROR_TEXT("can't create '%q' instances"), self->name);
    }
    return QX_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

static void type_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t) {
    qx_printf(print, "<class '%q'>", as_type(self_in)->name);
}

static qx_obj_t type_dict(const qx_obj_type_t* self) {
    if (!QX_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        return QX_OBJ_FROM_PTR(&qx_const_empty_dict_obj);
    }
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(self, locals_dict));
    // A fixed dict can be given out as it is. Otherwise the caller gets a read-only copy, because
    // a direct write to the class's dict would bypass the cache clearing and the accessor check in
    // type_store_attr.
    if (locals->map.is_fixed) {
        return QX_OBJ_FROM_PTR(locals);
    }
    qx_obj_t copy = qx_obj_dict_copy(QX_OBJ_FROM_PTR(locals));
    static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(copy))->map.is_fixed = 1;
    return copy;
}

// Always answers a tuple: empty for object, (object,) for a type without a parent, a new one-item
// tuple for a single base, and the stored tuple for several.
static qx_obj_t type_bases(const qx_obj_type_t* self) {
    if (self == &qx_type_object) {
        return QX_OBJ_FROM_PTR(&qx_const_empty_tuple_obj);
    }
    qx_obj_t parent = parent_of(self);
    if (parent == QX_OBJ_NULL) {
        parent = QX_OBJ_FROM_PTR(&qx_type_object);
    } else if (qx_obj_is_type(parent, &qx_type_tuple)) {
        return parent;
    }
    return qx_obj_new_tuple(1, &parent);
}

static void type_load_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    const qx_obj_type_t* self = as_type(self_in);
    if (attr == QX_QSTR___name__) {
        dest[0] = QX_OBJ_NEW_QSTR(self->name);
    } else if (attr == QX_QSTR___dict__) {
        dest[0] = type_dict(self);
    } else if (attr == QX_QSTR___bases__) {
        dest[0] = type_bases(self);
    } else {
        // These names go through the normal walk with is_type set, so functions come back unbound
        // and class methods are bound to this class.
        class_lookup_t lookup = {self_in, attr, NO_SLOT, dest, true};
        class_lookup_cached(&lookup, self);
    }
}

static bool type_store_attr(qx_obj_t self_in, qstr attr, qx_obj_t value) {
    qx_obj_type_t* self = mutable_type(as_type(self_in));
    if (!QX_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        return false;
    }
    auto* locals = const_cast<qx_obj_dict_t*>(QX_OBJ_TYPE_GET_SLOT(self, locals_dict));
    // A class whose dict is fixed is refused here, before anything in the record is written.
    if (locals->map.is_fixed) {
        return false;
    }
    qx_obj_t key = QX_OBJ_NEW_QSTR(attr);
    if (value == QX_OBJ_NULL) {
        bool removed = qx_map_lookup(&locals->map, key, QX_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr;
        // Cached look-ups of this class and of classes derived from it may still hold the removed
        // member, so the whole cache is cleared.
        qx_class_cache_clear();
        return removed;
    }
    if ((self->flags & QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS) == 0 && is_special_accessor(key, value)) {
        // Subclasses took their copy of the flag when they were made and would go on skipping the
        // accessor. Storing a property on a class that already has a subclass therefore raises,
        // unless the class has the flag already.
        if ((self->flags & QX_TYPE_FLAG_IS_SUBCLASSED) != 0) {
            qx_raise_AttributeError(QX_ERROR_TEXT("can't add special method to already-subclassed class"));
        }
        self->flags |= QX_TYPE_FLAG_HAS_SPECIAL_ACCESSORS;
    }
    qx_map_lookup(&locals->map, key, QX_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    qx_class_cache_clear();  // after the accessor check above, which may look members up
    return true;
}

static void type_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] == QX_OBJ_NULL) {
        type_load_attr(self_in, attr, dest);
    } else if (type_store_attr(self_in, attr, dest[1])) {
        dest[0] = QX_OBJ_NULL;
    }
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_type, QX_QSTR_type, 0, QX_SLOT(make_new, type_make_new), QX_SLOT(print, type_print),
                         QX_SLOT(call, type_call), QX_SLOT(attr, type_attr));

// object

static qx_obj_t object_make_new(const qx_obj_type_t* type, size_t n_args, size_t n_kw, const qx_obj_t*) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(0, 0, false));
    return QX_OBJ_FROM_PTR(qx_obj_malloc<qx_obj_base_t>(type));
}

static qx_obj_t object___init__(qx_obj_t) {
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

// What a Python __new__ reaches through super().__new__(cls). It only allocates: __init__ and any
// native part are left to qx_obj_instance_make_new, which sees the marker in the new instance.
static qx_obj_t object___new__(qx_obj_t cls) {
    if (!qx_obj_is_type(cls, &qx_type_type) || !is_instance_type(as_type(cls))) {
        qx_raise_TypeError(QX_ERROR_TEXT("__new__ arg must be a user-type"));
    }
    const qx_obj_type_t* native_base;
    return qx_obj_new_instance(as_type(cls), &native_base);
}
static QX_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
static constinit const qx_obj_static_class_method_t object___new___obj = {{&qx_type_staticmethod},
                                                                         QX_OBJ_FROM_PTR(&object___new___fun_obj)};

// The members map of an instance of a run-time class, and the name as a qstr.
static qx_map_t* user_members(qx_obj_t self, qx_obj_t name, qstr* attr) {
    if (!is_instance_type(qx_obj_get_type(self))) {
        qx_raise_TypeError(QX_ERROR_TEXT("arg must be user-type"));
    }
    *attr = name_from_str(name);
    return &as_instance(self)->members;
}

// Writes directly into the instance's members, past descriptors and hooks. A user's __setattr__
// can therefore store through it without calling itself again.
static qx_obj_t object___setattr__(qx_obj_t self, qx_obj_t name, qx_obj_t value) {
    qstr attr;
    qx_map_t* members = user_members(self, name, &attr);
    store_member(members, attr, value);
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

static qx_obj_t object___delattr__(qx_obj_t self, qx_obj_t name) {
    qstr attr;
    qx_map_t* members = user_members(self, name, &attr);
    // A missing name raises here, whereas store_member merely reports it.
    if (!store_member(members, attr, QX_OBJ_NULL)) {
        qx_raise_AttributeError(QX_ERROR_TEXT("no such attribute"));
    }
    return qx_const_none;
}
static QX_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

static const qx_rom_map_elem_t object_locals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___init__), QX_ROM_PTR(&object___init___obj)},
    {QX_ROM_QSTR(QX_QSTR___new__), QX_ROM_PTR(&object___new___obj)},
    {QX_ROM_QSTR(QX_QSTR___setattr__), QX_ROM_PTR(&object___setattr___obj)},
    {QX_ROM_QSTR(QX_QSTR___delattr__), QX_ROM_PTR(&object___delattr___obj)},
};
static QX_DEFINE_CONST_DICT(object_locals_dict, object_locals_table);

QX_DEFINE_CONST_OBJ_TYPE(qx_type_object, QX_QSTR_object, 0, QX_SLOT(make_new, object_make_new),
                         QX_SLOT(locals_dict, &object_locals_dict));

// super

namespace {
// Remembers where the search starts and for whom: the bases of type are searched, not type itself,
// and members are bound to obj, which may be an instance or a class.
struct qx_obj_super_t {
    qx_obj_base_t base;
    const qx_obj_type_t* type;
    qx_obj_t obj;
};
}  // namespace

static qx_obj_t super_make_new(const qx_obj_type_t*, size_t n_args, size_t n_kw, const qx_obj_t* args) {
    qx_arg_check_num_sig(n_args, n_kw, qx_fun_sig(2, 2, false));
    if (!qx_obj_is_type(args[0], &qx_type_type)) {
        qx_raise_TypeError(QX_ERROR_TEXT("first argument to super() must be type"));
    }
    // The second argument may be an instance or a class, as in a class method. Either way the
    // class in question must derive from the first argument, or the bases searched would have
    // nothing to do with the object.
    const qx_obj_type_t* second =
        qx_obj_is_type(args[1], &qx_type_type) ? as_type(args[1]) : qx_obj_get_type(args[1]);
    if (!qx_obj_is_subclass_fast(second, as_type(args[0]))) {
        qx_raise_msg(&qx_type_TypeError, nullptr);
    }
    auto* o = qx_obj_malloc<qx_obj_super_t>(&qx_type_super);
    o->type = as_type(args[0]);
    o->obj = args[1];
    return QX_OBJ_FROM_PTR(o);
}

static void super_print(const qx_print_t* print, qx_obj_t self_in, qx_print_kind_t kind) {
    auto* self = static_cast<qx_obj_super_t*>(QX_OBJ_TO_PTR(self_in));
    qx_print_str(print, "<super: ");
    qx_obj_print_helper(print, QX_OBJ_FROM_PTR(self->type), PRINT_STR);
    qx_print_str(print, ", ");
    qx_obj_print_helper(print, self->obj, kind);
    qx_print_str(print, ">");
}

// The bases of type, in look-up order, without the type itself.
static void lookup_in_bases(class_lookup_t* lookup, const qx_obj_type_t* type) {
    qx_obj_t parent = parent_of(type);
    if (parent == QX_OBJ_NULL) {
        return;
    }
    if (!qx_obj_is_type(parent, &qx_type_tuple)) {
        // object is left out here, because super_attr tries it by itself after all other bases.
        if (parent != QX_OBJ_FROM_PTR(&qx_type_object)) {
            class_lookup_cached(lookup, as_type(parent));
        }
        return;
    }
    size_t len;
    qx_obj_t* items;
    qx_obj_tuple_get(parent, &len, &items);
    // Stops at the first base that answers, the sentinel included. Each base is looked up through
    // the cache as a walk of its own.
    for (size_t i = 0; i < len && lookup->dest[0] == QX_OBJ_NULL; ++i) {
        if (items[i] != QX_OBJ_FROM_PTR(&qx_type_object)) {
            class_lookup_cached(lookup, as_type(items[i]));
        }
    }
}

// Loads only: returning with dest untouched makes a store or delete fail. The bases are searched
// first, then object, and the result gets the same property and descriptor treatment as on an
// instance.
static void super_attr(qx_obj_t self_in, qstr attr, qx_obj_t* dest) {
    if (dest[0] != QX_OBJ_NULL) {
        return;
    }
    auto* self = static_cast<qx_obj_super_t*>(QX_OBJ_TO_PTR(self_in));
    bool obj_is_type = qx_obj_is_type(self->obj, &qx_type_type);
    // Only __init__ asks for a slot. Reaching a native base then gives the sentinel, which is
    // turned into the native initialiser below.
    class_lookup_t lookup = {self->obj, attr, attr == QX_QSTR___init__ ? uint8_t{QX_SLOT_make_new} : NO_SLOT, dest,
                             obj_is_type};
    lookup_in_bases(&lookup, self->type);
    if (dest[0] == QX_OBJ_NULL) {
        // object has a constructor slot itself, so with the old slot value the walk would answer
        // the sentinel instead of object's __init__.
        lookup.slot = NO_SLOT;
        class_lookup(&lookup, &qx_type_object);
    }
    qx_obj_t member = dest[0];
    if (member == QX_OBJ_SENTINEL) {
        // super().__init__(...) over a native base becomes a call of the wrapper with the instance
        // as its first argument, and that call builds the native part.
        dest[0] = QX_OBJ_FROM_PTR(&qx_native_base_init_wrapper_obj);
        dest[1] = self->obj;
    } else if (qx_obj_is_type(member, &qx_type_property)) {
        dest[0] = call_getter(member, self->obj);
    } else if (member != QX_OBJ_NULL && dest[1] == QX_OBJ_NULL && !obj_is_type) {
        apply_get_descriptor(member, self->obj, dest);
    }
}

QX_DEFINE_CONST_OBJ_TYPE(qx_type_super, QX_QSTR_super, 0, QX_SLOT(make_new, super_make_new),
                         QX_SLOT(print, super_print), QX_SLOT(attr, super_attr));

void qx_load_super_method(qstr attr, qx_obj_t* dest) {
    // Takes the class from dest[1] and the object from dest[2] before the look-up overwrites dest.
    // The super object lives on the stack, which saves a heap block; results are bound to the
    // object it names and not to the super object itself.
    qx_obj_super_t super = {{&qx_type_super}, as_type(dest[1]), dest[2]};
    qx_load_method(QX_OBJ_FROM_PTR(&super), attr, dest);
}

// Subclass tests.

bool qx_obj_is_subclass_fast(const qx_obj_type_t* type, const qx_obj_type_t* base) {
    for (;;) {
        if (type == base) {
            return true;
        }
        qx_obj_t parent = parent_of(type);
        if (parent == QX_OBJ_NULL) {
            return false;
        }
        if (!qx_obj_is_type(parent, &qx_type_tuple)) {
            type = as_type(parent);
            continue;
        }
        qx_cstack_check();
        size_t len;
        qx_obj_t* items;
        qx_obj_tuple_get(parent, &len, &items);
        for (size_t i = 0; i < len; ++i) {
            if (qx_obj_is_subclass_fast(as_type(items[i]), base)) {
                return true;
            }
        }
        return false;
    }
}

[[noreturn]] static void raise_bad_classinfo() {
    qx_raise_TypeError(QX_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
}

bool qx_obj_is_subclass(const qx_obj_type_t* type, qx_obj_t classinfo) {
    size_t len;
    qx_obj_t* items;
    if (qx_obj_is_type(classinfo, &qx_type_type)) {
        len = 1;
        // A single class is treated as an array of one, so the loop below serves both forms.
        items = &classinfo;
    } else if (qx_obj_is_type(classinfo, &qx_type_tuple)) {
        qx_obj_tuple_get(classinfo, &len, &items);
    } else {
        raise_bad_classinfo();
    }
    for (size_t i = 0; i < len; ++i) {
        // Every type counts as derived from object, although most hierarchies do not list it as a
        // parent.
        if (items[i] == QX_OBJ_FROM_PTR(&qx_type_object)) {
            return true;
        }
        // Entries are checked as they are reached, so a wrong entry behind a match goes unnoticed:
        // a tuple of int and 5 answers true for int, but raises for str. A nested tuple is not a
        // class and raises as well.
        if (!qx_obj_is_type(items[i], &qx_type_type)) {
            raise_bad_classinfo();
        }
        if (qx_obj_is_subclass_fast(type, as_type(items[i]))) {
            return true;
        }
    }
    return false;
}

qx_obj_t qx_builtin_issubclass(qx_obj_t cls, qx_obj_t classinfo) {
    if (!qx_obj_is_type(cls, &qx_type_type)) {
        qx_raise_TypeError(QX_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return qx_obj_new_bool(qx_obj_is_subclass(as_type(cls), classinfo));
}
QX_DEFINE_CONST_FUN_OBJ_2(qx_builtin_issubclass_obj, qx_builtin_issubclass);

qx_obj_t qx_builtin_isinstance(qx_obj_t obj, qx_obj_t classinfo) {
    // Tests the object's type with the same rules as issubclass, so tuples of classes and object
    // itself work here too.
    return qx_obj_new_bool(qx_obj_is_subclass(qx_obj_get_type(obj), classinfo));
}
QX_DEFINE_CONST_FUN_OBJ_2(qx_builtin_isinstance_obj, qx_builtin_isinstance);
