// Listing and remote-path helpers over arbitrary texts. The first line is the
// file name looked for, the rest the listing; the directory of any path
// begins and ends with "/".
#include <clirt/ftp_service.h>
#include <clirt/remote_path.h>
#include <clirt/sftp_service.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Runs the listing search, the column splitter, the path helpers and the IPv6 formatter on one
// text, aborting when a result breaks its expected form. The first line serves as file name, then
// as first path and as address. Helpers that edit their arguments get copies, so name and text
// stay as read for the later checks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (std::string::size_type nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  // Pushed even when empty, so front() below is valid: an empty input gives one empty line.
  lines.push_back(text.substr(start));
  const std::string name = lines.front();
  lines.erase(lines.begin());

  bool found = false;
  std::string message;
  long long fileSize = 0;
  CCLISFtpService::analysis_data_to_get_file(name, lines, found, message, &fileSize);
  if (!found && message != "Error: No such file or directory.") abort();

  std::string field;
  // The column is 0 to 11, from a byte that is also part of text.
  const int column = size > 0 ? data[0] % 12 : 0;
  CCLISFtpService::stringToColumnBySepcialString(text, column, ' ', field);
  if (field.size() > text.size() || field.find(' ') != std::string::npos) abort();

  const std::string dir = getDirectoryOfFile(text);
  if (dir.empty() || dir.front() != '/' || dir.back() != '/') abort();
  const std::string file = getFileName_From_Directory(text);
  if (file.find('/') != std::string::npos) abort();

  std::string first = name;
  std::string second = text;
  processRemoteFile(first, second);
  if (first.find('\\') != std::string::npos || second.find('\\') != std::string::npos) abort();

  std::string address = name;
  CCLIFtpService::make_full_ipv6_format(address);
  // An empty name is exempt, as front() and back() need at least one character.
  if (!name.empty() && (address.front() != '[' || address.back() != ']')) abort();
  return 0;
}
