#pragma once

#include <sys/types.h>

#include <string>

namespace larkspen {

// The program's own folders hold unsaved text: the drafts, and the engine's
// page storage with its tab cache. Nobody but the user may read them.

// From now on, what this process and the processes it starts (the engine's)
// create is private to the user: the file-creation mask becomes 077. The
// user's own mask is remembered for the files the user saves. Call it first
// thing, before any thread starts: the mask is the whole process's.
void make_created_files_private();

// What open(…, 0666) gives a new file under the user's own mask: the mode of
// a file the user saves anew, whatever make_created_files_private() did.
mode_t user_new_file_mode();

// Makes `root` (created when missing) and everything in it private: folders
// 0700, files without the group's and others' bits. What earlier versions
// left readable is mended so. Symbolic links are neither followed nor
// changed; what cannot be changed is left as it is. A root that is already
// 0700 is taken as mended and not walked.
void make_folder_private(const std::string& root);

}  // namespace larkspen
