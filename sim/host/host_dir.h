// A host directory as the interpreter runner's filesystem: the file ops of
// the source and .qxy reader and the import stat function, over the
// directory's files. "/" is the directory itself, and so is the current
// directory (relative paths). One name may be served from memory instead
// (the runner's -c text).
#pragma once

#include <string>

void tn_host_dir_install(const std::string& root);
void tn_host_dir_set_memory_file(const std::string& name, const std::string& text);
