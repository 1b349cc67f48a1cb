/*
 * The mount table: an ordered list of (absolute path prefix, filesystem
 * object) entries. Searches run from the head; user mounts are pushed at the
 * head and the root entry "/" stays last, so it owns whatever no user mount
 * claims. Operations are forwarded to the owning object by method name, so
 * any object with the filesystem methods can be mounted; FAT volumes also
 * carry a protocol record that answers the importer's stat without a call.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"
#include "py/objdeps.h"

#if __has_include("py/builtinimport.h")
#include "py/builtinimport.h"
#else
enum qx_import_stat_t {
    QX_IMPORT_STAT_NO_EXIST = 0,
    QX_IMPORT_STAT_DIR = 1,
    QX_IMPORT_STAT_FILE = 2,
};
#endif

struct qx_vfs_mount_t {
    const char* str;   // absolute mount path
    size_t len;        // its length; 0 marks a static entry that is not mounted
    qx_obj_t obj;
    qx_vfs_mount_t* next;
};

// Markers that qx_vfs_lookup_path answers instead of an entry.
#define VFS_LOOKUP_NO_MATCH (reinterpret_cast<qx_vfs_mount_t*>(0))   // the virtual root itself, or empty
#define VFS_LOOKUP_ROOT_DIR (reinterpret_cast<qx_vfs_mount_t*>(1))   // no mount owns the path

// The protocol record of a filesystem type (its protocol slot).
struct qx_vfs_proto_t {
    uint16_t name;  // QX_VFS_PROTO_NAME: tells it from a stream record
    qx_import_stat_t (*import_stat)(void* self, const char* path);
};
constexpr uint16_t QX_VFS_PROTO_NAME = 0x5646;

qx_vfs_mount_t* qx_vfs_lookup_path(const char* path, const char** path_out);
qx_obj_t qx_vfs_proxy_call(qx_vfs_mount_t* vfs, qstr meth_name, size_t n_args, const qx_obj_t* args);
qx_obj_t qx_vfs_umount(qx_obj_t mnt_in);
qx_import_stat_t qx_vfs_import_stat(const char* path);

// open(file, mode="r", buffering=-1, encoding=None)
qx_obj_t qx_vfs_open(size_t n_args, const qx_obj_t* args, qx_map_t* kw_args);
extern const qx_obj_fun_builtin_var_t qx_vfs_open_obj;

bool qx_obj_is_fileio(qx_const_obj_t o);
// The methods of an open file (read ... tell, the context manager, the
// finaliser), for any file type whose stream protocol closes it.
extern const qx_obj_dict_t qx_vfs_file_locals;

// The byte reader's file operations (qx_reader_set_file_ops) over open().
struct qx_reader_file_ops_t;
extern const qx_reader_file_ops_t qx_vfs_reader_file_ops;

// Path operations over the whole tree, for the os module. Paths are str;
// relative ones are made absolute against the current directory (rename
// excepted: its paths resolve through the current mount as given).
qx_obj_t qx_vfs_abspath(qx_obj_t path);
void qx_vfs_chdir(qx_obj_t path);
qx_obj_t qx_vfs_getcwd();
qx_obj_t qx_vfs_listdir(qx_obj_t path);  // QX_OBJ_NULL: the current directory
void qx_vfs_mkdir(qx_obj_t path);
void qx_vfs_remove(qx_obj_t path);
void qx_vfs_rename(qx_obj_t old_path, qx_obj_t new_path);
void qx_vfs_rmdir(qx_obj_t path);
qx_obj_t qx_vfs_stat(qx_obj_t path);
qx_obj_t qx_vfs_statvfs(qx_obj_t path);
void qx_vfs_utime(qx_obj_t path, qx_obj_t times);
