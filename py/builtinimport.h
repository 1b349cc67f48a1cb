/*
 * The importer behind `import` and __import__: dotted and relative names,
 * loaded and built-in modules, and packages, source files and precompiled
 * files found along sys.path.
 *
 * What a path is comes from one stat function, swappable so that the drive's
 * filesystem on the board or a host directory in a runner can stand behind it
 * (until one is set, nothing is found on the path and only built-in modules
 * import); the files themselves are read through the reader's file ops.
 */
#pragma once

#include <cstddef>

#include "py/obj.h"

enum qx_import_stat_t {
    QX_IMPORT_STAT_NO_EXIST = 0,
    QX_IMPORT_STAT_DIR = 1,
    QX_IMPORT_STAT_FILE = 2,
};

typedef qx_import_stat_t (*qx_import_stat_fun_t)(const char* path);
void qx_import_set_stat(qx_import_stat_fun_t stat);

// __import__(name, globals=None, locals=None, fromlist=None, level=0).
qx_obj_t qx_builtin___import___default(size_t n_args, const qx_obj_t* args);
