// Paths that arrive over the radio are untrusted: each is rewritten into one
// plain absolute form before any volume sees it, so the mount table, not the
// FAT layer's own reading of "..", "\" or doubled separators, decides where
// it lies, and nothing can step out of the drive or past a mount.
#pragma once

#include <cstddef>

// Rewrites path[0, len) in place as "/a/b" ("/" for the root: empty and "."
// parts and a final "/" go) and stores a zero after it, at most at path[len].
// False, with the path left unusable, for a relative path, a ".." part, a
// backslash or a zero byte inside it.
bool file_transfer_clean_path(char* path, size_t len);
