// The workflows: the ways a person reaches the board (USB, the serial layer,
// BLE). Started once after boot.py, reset around every run. Also the file
// operations the remote workflows use, each under the volume's write claim;
// they take absolute paths and answer FAT result codes (0 = success).
#pragma once

#include <cstdint>

#include "lib/fatfs/fatfs.h"

struct fs_user_mount_t;

void supervisor_workflow_start();
void supervisor_workflow_reset();

// The volume an absolute path lies on and the path inside it, or null when
// the path lies on no volume the file API supports. "/" is the root of the
// root volume.
fs_user_mount_t* supervisor_workflow_volume_for_path(const char* path, const char** path_inside);

FRESULT supervisor_workflow_mkdir(const char* full_path, uint64_t mtime_ns);
FRESULT supervisor_workflow_move(const char* old_path, const char* new_path);
// A directory goes with everything in it. A volume's root is refused (FR_DENIED).
FRESULT supervisor_workflow_delete_recursive(const char* full_path);
// Deletes what the directory holds, depth first; the directory stays.
FRESULT supervisor_workflow_delete_directory_contents(fs_user_mount_t* volume, const char* path);
