// The temporary file that an output is written to before it is renamed into
// place, and that no run leaves behind: it has a short name of its own in the
// target's folder, it is removed on every error, and a signal that stops the
// process from outside (SIGINT, SIGTERM, SIGHUP) removes it first.
#pragma once

#include <string>

// Makes a new empty file named .zx81load-XXXXXX in folder and opens it for
// writing. Returns its descriptor, or -1 with errno set.
int create_temporary_file(const std::string& folder);

// Renames the temporary file onto path. Returns false with errno set; the
// temporary file is then removed.
bool rename_temporary_file(const std::string& path);

// Removes the temporary file.
void remove_temporary_file();
