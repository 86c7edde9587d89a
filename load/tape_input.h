// zx81load on a tape file (.p, .81, .p81, TZX) given as the recording: the
// programs are taken from the file, and the machine's verdict is that of
// the tape the file describes.
#pragma once

#include "load/command_line.h"

// Whether the recording of request is a tape file: by its name, or by a
// TZX's first bytes.
bool is_tape_file(const std::string& path);

// Does what request asks with the tape file as the recording; returns the
// exit status.
int run_on_tape_file(const load_request& request);
