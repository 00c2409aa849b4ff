// Listing-line helpers of the SFTP service.
#include <clirt/sftp_service.h>

#include "transfer/process/curl_invocation.h"

#include <cstdlib>

// A run of separators counts as one and leading ones are skipped, so column 2 of "  a   b" is "b".
// The field is appended to out, which stays unchanged when column is below 1 or past the last
// field.
void CCLISFtpService::stringToColumnBySepcialString(std::string text, int column, char separator,
                                                    std::string& out) {
  const std::string::size_type start = text.find_first_not_of(separator);
  if (start == std::string::npos || column < 1) {
    return;
  }
  // Column 1 is the field before the first separator run.
  std::string::size_type pos = start;
  for (int counter = 1; counter < column; ++counter) {
    pos = text.find(separator, pos);
    if (pos == std::string::npos) {
      return;
    }
    pos = text.find_first_not_of(separator, pos);
    if (pos == std::string::npos) {
      return;
    }
  }
  const std::string::size_type end = text.find(separator, pos);
  out.append(text, pos, end == std::string::npos ? std::string::npos : end - pos);
}

void CCLISFtpService::analysis_data_to_get_file(std::string name, std::vector<std::string>& lines,
                                                bool& found, std::string& message,
                                                long long* size) {
  found = false;
  for (const std::string& line : lines) {
    const std::string::size_type blank = line.rfind(' ');
    const std::string lastWord = blank == std::string::npos ? line : line.substr(blank + 1);
    if (lastWord != name) {
      continue;
    }
    found = true;
    std::string field;
    stringToColumnBySepcialString(line, 5, ' ', field);
    *size = std::strtoll(field.c_str(), nullptr, 10);
    return;
  }
  message = clirt::kNoSuchFile;
}
