// Shaping of remote file paths: separators, file name and directory.
#ifndef CLIRT_REMOTE_PATH_H
#define CLIRT_REMOTE_PATH_H

#include <string>

#pragma GCC visibility push(default)

// Turns every backslash in both paths into "/"; when first then ends in "/",
// appends the file name of second (the part after its last "/", or all of it).
void processRemoteFile(std::string& first, std::string& second);

// The text after the last "/" of path (empty when path ends in "/"); path
// itself when it holds no "/".
std::string getFileName_From_Directory(std::string path);

// The directory of path up to and including its last "/", always beginning
// and ending with "/" ("/" when path holds no "/").
std::string getDirectoryOfFile(std::string path);

#pragma GCC visibility pop

#endif  // CLIRT_REMOTE_PATH_H
