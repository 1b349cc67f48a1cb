// What the filesystem tests share: a heap and interpreter state per test, RAM
// block devices written in Python terms (readblocks/writeblocks/ioctl
// methods), a mount table of "/sd" in front of "/", and helpers that call
// methods and catch OSError numbers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/nlr.h"
#include "py/obj.h"

struct ramdev_t {
    qx_obj_base_t base;
    std::vector<uint8_t>* bytes;
    qx_int_t read_answer;   // what readblocks returns; 0 stands for None
};
extern const qx_obj_type_t ramdev_type;

// The exception's OSError number; -1 when nothing was raised, -2 for another type.
int errno_of_raise(const std::function<void()>& f);

qx_obj_t S(const std::string& s);
qx_obj_t B(const std::string& s);
// A bytearray of the bytes: what the tests write (it carries the buffer protocol).
qx_obj_t BA(const std::string& s);
std::string text_of(qx_obj_t str_or_bytes);
qx_obj_t call(qx_obj_t obj, const char* method, std::initializer_list<qx_obj_t> args = {});
qx_obj_t open_file(const std::string& path, const char* mode);
std::string read_all(const std::string& path);
void write_all(const std::string& path, const std::string& data);

class VfsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A formatted RAM device of `sectors` 512-byte blocks and its VfsFat.
    qx_obj_t make_volume(std::vector<uint8_t>& bytes, uint32_t sectors);

    std::vector<uint8_t> root_bytes, sd_bytes;
    qx_obj_t root_fs = nullptr, sd_fs = nullptr;
    qx_vfs_mount_t* root_entry = nullptr;  // in the heap, reachable from the state
    qx_vfs_mount_t* sd_entry = nullptr;
};
