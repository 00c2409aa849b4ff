// The simple log output devices: null, standard output and syslog.
#ifndef CLIRT_DEBUG_DEVICES_H
#define CLIRT_DEBUG_DEVICES_H

#include <clirt/debug_out.h>

#pragma GCC visibility push(default)

// Discards every line.
class CZURNllDebugDev : public CZURDebugDev {
 public:
  int output(const char* data, unsigned long len, EDebugLevel level) override;
  int type() override { return DBG_DEV_NULL; }
};

// Writes each line to std::cout as it is, without flushing.
class CZURStdOutDebugDev : public CZURDebugDev {
 public:
  int output(const char* data, unsigned long len, EDebugLevel level) override;
  int type() override { return DBG_DEV_STDOUT; }
};

// Sends each line to syslog as "[DIROZI]" + line, with a priority by level.
class CZURSysLogDebugDev : public CZURDebugDev {
 public:
  int output(const char* data, unsigned long len, EDebugLevel level) override;
  int type() override { return DBG_DEV_SYSLOG; }
};

#pragma GCC visibility pop

#endif  // CLIRT_DEBUG_DEVICES_H
