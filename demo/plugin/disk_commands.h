// The command-function type shared by the demo host and its plug-in.
#ifndef CLIRT_DEMO_DISK_COMMANDS_H
#define CLIRT_DEMO_DISK_COMMANDS_H

#include <string>

class CContext;
class CInputCmd;
class CTable;

// A command function: 0 with a result table (owned by the caller) on
// success, else an error code with the device's response text.
using DemoCommandFn = int (*)(CContext& ctx, CInputCmd& cmd, CTable*& table,
                              std::string& deviceResponse);

#endif  // CLIRT_DEMO_DISK_COMMANDS_H
