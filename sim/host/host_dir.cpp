/*
 * The host directory behind import and the file reader of tindral-run.
 * Files are plain host descriptors carried as small ints. open() raises
 * OSError like the drive's filesystem would: it is reached only from the
 * interpreter, and no C++ object with a destructor is alive when it raises.
 * Error numbers handed back are the firmware's (the RTOS's newlib values).
 */
#include "sim/host/host_dir.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "py/builtinimport.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "py/qstr.h"
#include "py/reader.h"

namespace {

constexpr int NEWLIB_ENOENT = 2;
constexpr int NEWLIB_EIO = 5;
constexpr size_t PATH_LEN = 512;

std::string root_dir;
std::string memory_name;
std::string memory_text;
std::string main_file;

// The host path of a firmware path, into buf; false when it does not fit.
bool host_path(const char* path, char* buf) {
    while (*path == '/') {
        ++path;
    }
    size_t need = root_dir.size() + 1 + strlen(path) + 1;
    if (need > PATH_LEN) {
        return false;
    }
    memcpy(buf, root_dir.data(), root_dir.size());
    buf[root_dir.size()] = '/';
    strcpy(buf + root_dir.size() + 1, path);
    return true;
}

int open_memory() {
    int fd = memfd_create("tindral-run", 0);
    if (fd < 0) {
        return -1;
    }
    if (write(fd, memory_text.data(), memory_text.size()) != static_cast<ssize_t>(memory_text.size())) {
        close(fd);
        return -1;
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

int open_regular(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? open(path, O_RDONLY | O_CLOEXEC) : -1;
}

qx_obj_t dir_open(qstr filename) {
    const char* name = qstr_str(filename);
    int fd = -1;
    char buf[PATH_LEN];
    if (!memory_name.empty() && memory_name == name) {
        fd = open_memory();
    } else if (!main_file.empty() && main_file == name) {
        fd = open_regular(name);
    } else if (host_path(name, buf)) {
        fd = open_regular(buf);
    }
    if (fd < 0) {
        qx_raise_OSError(NEWLIB_ENOENT);
    }
    return QX_OBJ_NEW_SMALL_INT(fd);
}

intptr_t dir_read(qx_obj_t file, uint8_t* buf, size_t size, int* errcode) {
    ssize_t n = read(static_cast<int>(QX_OBJ_SMALL_INT_VALUE(file)), buf, size);
    *errcode = n < 0 ? NEWLIB_EIO : 0;
    return n < 0 ? -1 : n;
}

intptr_t dir_buffer_size(qx_obj_t) {
    return 0;
}

void dir_close(qx_obj_t file) {
    close(static_cast<int>(QX_OBJ_SMALL_INT_VALUE(file)));
}

const qx_reader_file_ops_t dir_ops = {dir_open, dir_read, dir_buffer_size, dir_close};

qx_import_stat_t dir_stat(const char* path) {
    char buf[PATH_LEN];
    struct stat st;
    if (!host_path(path, buf) || stat(buf, &st) != 0) {
        return QX_IMPORT_STAT_NO_EXIST;
    }
    if (S_ISDIR(st.st_mode)) {
        return QX_IMPORT_STAT_DIR;
    }
    return S_ISREG(st.st_mode) ? QX_IMPORT_STAT_FILE : QX_IMPORT_STAT_NO_EXIST;
}

}  // namespace

void tn_host_dir_install(const std::string& root) {
    root_dir = root;
    qx_reader_set_file_ops(&dir_ops);
    qx_import_set_stat(dir_stat);
}

void tn_host_dir_set_main_file(const std::string& host_path) {
    main_file = host_path;
}

void tn_host_dir_set_memory_file(const std::string& name, const std::string& text) {
    memory_name = name;
    memory_text = text;
}
