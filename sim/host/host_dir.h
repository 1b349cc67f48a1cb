// A host directory as the interpreter runner's import view: the file ops of
// the source and .qxy reader and the import stat function, over the
// directory's files. "/" is the directory itself, and so are relative paths
// (sys.path's ""). The program file is read at the host path it was given,
// and one name may be served from memory instead (the runner's -c text).
#pragma once

#include <string>

void tn_host_dir_install(const std::string& root);
// The program file, opened by its host path instead of through the root.
void tn_host_dir_set_main_file(const std::string& host_path);
void tn_host_dir_set_memory_file(const std::string& name, const std::string& text);
