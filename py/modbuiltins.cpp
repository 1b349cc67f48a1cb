/*
 * The builtins module's globals: one constant table in the order the firmware
 * fixes, so that listing and look-up see the names in that order. Assigning to
 * an attribute of builtins goes to the override dict, never to this table.
 */
#include "py/modbuiltins.h"

#include "py/builtin.h"
#include "py/builtinhelp.h"
#include "py/builtins_deps.h"
#include "py/misc.h"
#include "py/objiter.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/runtime.h"

namespace {

// Pairs each builtin name with the object it stands for, as constant data that the dict and then
// the module below are built on. Keys are interned-string words, so a search can compare words
// without looking at characters; each key must appear once, since a search by word could answer
// only one of two equal entries. Types and exceptions are entered as their type objects and
// functions as function objects, while `__name__` alone holds a string. Being constexpr, the table
// needs only the addresses of objects with static storage, so no start-up code fills it and
// nothing is allocated from the heap.
constexpr qx_rom_map_elem_t builtins_globals_table[] = {
    {QX_ROM_QSTR(QX_QSTR___name__), QX_ROM_QSTR(QX_QSTR_builtins)},
    {QX_ROM_QSTR(QX_QSTR___build_class__), QX_ROM_PTR(&qx_builtin___build_class___obj)},
    {QX_ROM_QSTR(QX_QSTR___import__), QX_ROM_PTR(&qx_builtin___import___obj)},
    {QX_ROM_QSTR(QX_QSTR___repl_print__), QX_ROM_PTR(&qx_builtin___repl_print___obj)},
    {QX_ROM_QSTR(QX_QSTR_bool), QX_ROM_PTR(&qx_type_bool)},
    {QX_ROM_QSTR(QX_QSTR_bytes), QX_ROM_PTR(&qx_type_bytes)},
    {QX_ROM_QSTR(QX_QSTR_bytearray), QX_ROM_PTR(&qx_type_bytearray)},
    {QX_ROM_QSTR(QX_QSTR_complex), QX_ROM_PTR(&qx_type_complex)},
    {QX_ROM_QSTR(QX_QSTR_dict), QX_ROM_PTR(&qx_type_dict)},
    {QX_ROM_QSTR(QX_QSTR_enumerate), QX_ROM_PTR(&qx_type_enumerate)},
    {QX_ROM_QSTR(QX_QSTR_filter), QX_ROM_PTR(&qx_type_filter)},
    {QX_ROM_QSTR(QX_QSTR_float), QX_ROM_PTR(&qx_type_float)},
    {QX_ROM_QSTR(QX_QSTR_frozenset), QX_ROM_PTR(&qx_type_frozenset)},
    {QX_ROM_QSTR(QX_QSTR_int), QX_ROM_PTR(&qx_type_int)},
    {QX_ROM_QSTR(QX_QSTR_list), QX_ROM_PTR(&qx_type_list)},
    {QX_ROM_QSTR(QX_QSTR_map), QX_ROM_PTR(&qx_type_map)},
    {QX_ROM_QSTR(QX_QSTR_memoryview), QX_ROM_PTR(&qx_type_memoryview)},
    {QX_ROM_QSTR(QX_QSTR_object), QX_ROM_PTR(&qx_type_object)},
    {QX_ROM_QSTR(QX_QSTR_property), QX_ROM_PTR(&qx_type_property)},
    {QX_ROM_QSTR(QX_QSTR_range), QX_ROM_PTR(&qx_type_range)},
    {QX_ROM_QSTR(QX_QSTR_reversed), QX_ROM_PTR(&qx_type_reversed)},
    {QX_ROM_QSTR(QX_QSTR_set), QX_ROM_PTR(&qx_type_set)},
    {QX_ROM_QSTR(QX_QSTR_slice), QX_ROM_PTR(&qx_type_slice)},
    {QX_ROM_QSTR(QX_QSTR_str), QX_ROM_PTR(&qx_type_str)},
    {QX_ROM_QSTR(QX_QSTR_super), QX_ROM_PTR(&qx_type_super)},
    {QX_ROM_QSTR(QX_QSTR_tuple), QX_ROM_PTR(&qx_type_tuple)},
    {QX_ROM_QSTR(QX_QSTR_type), QX_ROM_PTR(&qx_type_type)},
    {QX_ROM_QSTR(QX_QSTR_zip), QX_ROM_PTR(&qx_type_zip)},
    {QX_ROM_QSTR(QX_QSTR_classmethod), QX_ROM_PTR(&qx_type_classmethod)},
    {QX_ROM_QSTR(QX_QSTR_staticmethod), QX_ROM_PTR(&qx_type_staticmethod)},
    {QX_ROM_QSTR(QX_QSTR_Ellipsis), QX_ROM_PTR(&qx_const_ellipsis_obj)},
    {QX_ROM_QSTR(QX_QSTR_NotImplemented), QX_ROM_PTR(&qx_const_notimplemented_obj)},
    {QX_ROM_QSTR(QX_QSTR_abs), QX_ROM_PTR(&qx_builtin_abs_obj)},
    {QX_ROM_QSTR(QX_QSTR_all), QX_ROM_PTR(&qx_builtin_all_obj)},
    {QX_ROM_QSTR(QX_QSTR_any), QX_ROM_PTR(&qx_builtin_any_obj)},
    {QX_ROM_QSTR(QX_QSTR_bin), QX_ROM_PTR(&qx_builtin_bin_obj)},
    {QX_ROM_QSTR(QX_QSTR_callable), QX_ROM_PTR(&qx_builtin_callable_obj)},
    {QX_ROM_QSTR(QX_QSTR_compile), QX_ROM_PTR(&qx_builtin_compile_obj)},
    {QX_ROM_QSTR(QX_QSTR_chr), QX_ROM_PTR(&qx_builtin_chr_obj)},
    {QX_ROM_QSTR(QX_QSTR_delattr), QX_ROM_PTR(&qx_builtin_delattr_obj)},
    {QX_ROM_QSTR(QX_QSTR_dir), QX_ROM_PTR(&qx_builtin_dir_obj)},
    {QX_ROM_QSTR(QX_QSTR_divmod), QX_ROM_PTR(&qx_builtin_divmod_obj)},
    {QX_ROM_QSTR(QX_QSTR_eval), QX_ROM_PTR(&qx_builtin_eval_obj)},
    {QX_ROM_QSTR(QX_QSTR_exec), QX_ROM_PTR(&qx_builtin_exec_obj)},
    {QX_ROM_QSTR(QX_QSTR_getattr), QX_ROM_PTR(&qx_builtin_getattr_obj)},
    {QX_ROM_QSTR(QX_QSTR_setattr), QX_ROM_PTR(&qx_builtin_setattr_obj)},
    {QX_ROM_QSTR(QX_QSTR_globals), QX_ROM_PTR(&qx_builtin_globals_obj)},
    {QX_ROM_QSTR(QX_QSTR_hasattr), QX_ROM_PTR(&qx_builtin_hasattr_obj)},
    {QX_ROM_QSTR(QX_QSTR_hash), QX_ROM_PTR(&qx_builtin_hash_obj)},
    {QX_ROM_QSTR(QX_QSTR_help), QX_ROM_PTR(&qx_builtin_help_obj)},
    {QX_ROM_QSTR(QX_QSTR_hex), QX_ROM_PTR(&qx_builtin_hex_obj)},
    {QX_ROM_QSTR(QX_QSTR_id), QX_ROM_PTR(&qx_builtin_id_obj)},
    {QX_ROM_QSTR(QX_QSTR_input), QX_ROM_PTR(&qx_builtin_input_obj)},
    {QX_ROM_QSTR(QX_QSTR_isinstance), QX_ROM_PTR(&qx_builtin_isinstance_obj)},
    {QX_ROM_QSTR(QX_QSTR_issubclass), QX_ROM_PTR(&qx_builtin_issubclass_obj)},
    {QX_ROM_QSTR(QX_QSTR_iter), QX_ROM_PTR(&qx_builtin_iter_obj)},
    {QX_ROM_QSTR(QX_QSTR_len), QX_ROM_PTR(&qx_builtin_len_obj)},
    {QX_ROM_QSTR(QX_QSTR_locals), QX_ROM_PTR(&qx_builtin_locals_obj)},
    {QX_ROM_QSTR(QX_QSTR_max), QX_ROM_PTR(&qx_builtin_max_obj)},
    {QX_ROM_QSTR(QX_QSTR_min), QX_ROM_PTR(&qx_builtin_min_obj)},
    {QX_ROM_QSTR(QX_QSTR_next), QX_ROM_PTR(&qx_builtin_next_obj)},
    {QX_ROM_QSTR(QX_QSTR_oct), QX_ROM_PTR(&qx_builtin_oct_obj)},
    {QX_ROM_QSTR(QX_QSTR_open), QX_ROM_PTR(&qx_vfs_open_obj)},
    {QX_ROM_QSTR(QX_QSTR_ord), QX_ROM_PTR(&qx_builtin_ord_obj)},
    {QX_ROM_QSTR(QX_QSTR_pow), QX_ROM_PTR(&qx_builtin_pow_obj)},
    {QX_ROM_QSTR(QX_QSTR_print), QX_ROM_PTR(&qx_builtin_print_obj)},
    {QX_ROM_QSTR(QX_QSTR_repr), QX_ROM_PTR(&qx_builtin_repr_obj)},
    {QX_ROM_QSTR(QX_QSTR_round), QX_ROM_PTR(&qx_builtin_round_obj)},
    {QX_ROM_QSTR(QX_QSTR_sorted), QX_ROM_PTR(&qx_builtin_sorted_obj)},
    {QX_ROM_QSTR(QX_QSTR_sum), QX_ROM_PTR(&qx_builtin_sum_obj)},
    {QX_ROM_QSTR(QX_QSTR_BaseException), QX_ROM_PTR(&qx_type_BaseException)},
    {QX_ROM_QSTR(QX_QSTR_ArithmeticError), QX_ROM_PTR(&qx_type_ArithmeticError)},
    {QX_ROM_QSTR(QX_QSTR_AssertionError), QX_ROM_PTR(&qx_type_AssertionError)},
    {QX_ROM_QSTR(QX_QSTR_AttributeError), QX_ROM_PTR(&qx_type_AttributeError)},
    {QX_ROM_QSTR(QX_QSTR_EOFError), QX_ROM_PTR(&qx_type_EOFError)},
    {QX_ROM_QSTR(QX_QSTR_Exception), QX_ROM_PTR(&qx_type_Exception)},
    {QX_ROM_QSTR(QX_QSTR_GeneratorExit), QX_ROM_PTR(&qx_type_GeneratorExit)},
    {QX_ROM_QSTR(QX_QSTR_ImportError), QX_ROM_PTR(&qx_type_ImportError)},
    {QX_ROM_QSTR(QX_QSTR_IndentationError), QX_ROM_PTR(&qx_type_IndentationError)},
    {QX_ROM_QSTR(QX_QSTR_IndexError), QX_ROM_PTR(&qx_type_IndexError)},
    {QX_ROM_QSTR(QX_QSTR_KeyboardInterrupt), QX_ROM_PTR(&qx_type_KeyboardInterrupt)},
    {QX_ROM_QSTR(QX_QSTR_ReloadException), QX_ROM_PTR(&qx_type_ReloadException)},
    {QX_ROM_QSTR(QX_QSTR_KeyError), QX_ROM_PTR(&qx_type_KeyError)},
    {QX_ROM_QSTR(QX_QSTR_LookupError), QX_ROM_PTR(&qx_type_LookupError)},
    {QX_ROM_QSTR(QX_QSTR_MemoryError), QX_ROM_PTR(&qx_type_MemoryError)},
    {QX_ROM_QSTR(QX_QSTR_NameError), QX_ROM_PTR(&qx_type_NameError)},
    {QX_ROM_QSTR(QX_QSTR_NotImplementedError), QX_ROM_PTR(&qx_type_NotImplementedError)},
    {QX_ROM_QSTR(QX_QSTR_OSError), QX_ROM_PTR(&qx_type_OSError)},
    {QX_ROM_QSTR(QX_QSTR_TimeoutError), QX_ROM_PTR(&qx_type_TimeoutError)},
    {QX_ROM_QSTR(QX_QSTR_ConnectionError), QX_ROM_PTR(&qx_type_ConnectionError)},
    {QX_ROM_QSTR(QX_QSTR_BrokenPipeError), QX_ROM_PTR(&qx_type_BrokenPipeError)},
    {QX_ROM_QSTR(QX_QSTR_OverflowError), QX_ROM_PTR(&qx_type_OverflowError)},
    {QX_ROM_QSTR(QX_QSTR_RuntimeError), QX_ROM_PTR(&qx_type_RuntimeError)},
    {QX_ROM_QSTR(QX_QSTR_StopAsyncIteration), QX_ROM_PTR(&qx_type_StopAsyncIteration)},
    {QX_ROM_QSTR(QX_QSTR_StopIteration), QX_ROM_PTR(&qx_type_StopIteration)},
    {QX_ROM_QSTR(QX_QSTR_SyntaxError), QX_ROM_PTR(&qx_type_SyntaxError)},
    {QX_ROM_QSTR(QX_QSTR_SystemExit), QX_ROM_PTR(&qx_type_SystemExit)},
    {QX_ROM_QSTR(QX_QSTR_TypeError), QX_ROM_PTR(&qx_type_TypeError)},
    {QX_ROM_QSTR(QX_QSTR_UnicodeError), QX_ROM_PTR(&qx_type_UnicodeError)},
    {QX_ROM_QSTR(QX_QSTR_ValueError), QX_ROM_PTR(&qx_type_ValueError)},
    {QX_ROM_QSTR(QX_QSTR_ZeroDivisionError), QX_ROM_PTR(&qx_type_ZeroDivisionError)},
    {QX_ROM_QSTR(QX_QSTR_Warning), QX_ROM_PTR(&qx_type_Warning)},
    {QX_ROM_QSTR(QX_QSTR_FutureWarning), QX_ROM_PTR(&qx_type_FutureWarning)},
};
// The size is checked at compile time: with 8-byte entries the array takes 824 bytes, and 824 / 8
// gives 103. Adding or dropping an entry stops the build until this number is changed in the same
// edit, so the set of names cannot grow or shrink unnoticed. The check sees only the count:
// swapping two entries, or replacing one with another, still passes, so order and content have to
// be compared by eye. The indexes 0 to 102 also fit the one-byte entries of the look-up cache,
// which therefore can remember any slot of this table.
static_assert(QX_ARRAY_SIZE(builtins_globals_table) == 103);
// Wraps the table as a dict object, and has to follow the array because it names it. A constant
// map made by qx_const_map takes its length from the array type, so used and alloc are both 103:
// there is no empty slot, and the table is const, so nothing can be inserted in place. That length
// also bounds the inline cache check in qx_map_cached_slot: a remembered position of 110 is
// reduced to 110 % 103 = 7, and slot 7 is the answer only if its key equals the one sought. The
// unnamed namespace keeps both names local to this source file.
QX_DEFINE_CONST_DICT(builtins_globals, builtins_globals_table);

}  // namespace

// Defines the module object with the dict above as its globals, which completes the chain from
// module to dict to table. It stands outside the unnamed namespace because a name declared inside
// would have internal linkage, and other source files could not refer to the module; the dict is
// still visible here since both are in the same translation unit. The module's own name is not
// repeated as text in this file's definition: the table's first entry, `__name__`, carries it. A
// new builtin therefore needs a table entry and a new count, but no change here.
QX_DEFINE_CONST_MODULE(qx_module_builtins, builtins_globals);
