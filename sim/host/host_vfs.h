// The current directory as the interpreter runner's root volume, for open()
// and os without --drive (host_vfs.cpp).
#pragma once

// Mounts the directory the process runs in at "/" and makes it current.
void tn_host_vfs_mount();
