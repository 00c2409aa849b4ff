/*
 * Completes and splits path text: processRemoteFile joins a file name to a directory target, and
 * the other two functions cut a path at its last slash.
 */
#include <clirt/remote_path.h>

namespace {

void backslashToSlashAt(std::string& text, unsigned int index) {
  if (index < text.size() && text[index] == '\\') {
    text[index] = '/';
  }
}

void backslashesToSlashes(std::string& text) {
  for (unsigned int i = 0; i < text.size(); ++i) {
    backslashToSlashAt(text, i);
  }
}

}  // namespace

// Backslashes are converted first because both later tests look for '/'. With first "/a/" and
// second "C:\x\f.txt", first becomes "/a/f.txt" and second "C:/x/f.txt".
void processRemoteFile(std::string& first, std::string& second) {
  backslashesToSlashes(first);
  backslashesToSlashes(second);
  if (first.empty() || first.back() != '/') {
    return;
  }
  const std::string::size_type slash = second.rfind('/');
  first += slash == std::string::npos ? second : second.substr(slash + 1);
}

std::string getFileName_From_Directory(std::string path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string getDirectoryOfFile(std::string path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    return "/";
  }
  std::string dir = path.substr(0, slash + 1);
  if (dir[0] != '/') {
    dir.insert(0, "/");
  }
  return dir;
}
