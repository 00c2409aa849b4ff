#include "foundation/logging/device_factory.h"

#include <clirt/debug_devices.h>

namespace clirt {

namespace {

// The ring log file device is not part of the library yet: its lines are
// dropped until it is.
std::unique_ptr<CZURDebugDev> makeFileDevice() { return std::make_unique<CZURNllDebugDev>(); }

// The network log device is not part of the library yet: its lines are
// dropped until it is.
std::unique_ptr<CZURDebugDev> makeNetDevice() { return std::make_unique<CZURNllDebugDev>(); }

}  // namespace

std::unique_ptr<CZURDebugDev> makeDebugDevice(int type) {
  switch (type) {
    case DBG_DEV_STDOUT:
      return std::make_unique<CZURStdOutDebugDev>();
    case DBG_DEV_FILE:
      return makeFileDevice();
    case DBG_DEV_NET:
      return makeNetDevice();
    case DBG_DEV_SYSLOG:
      return std::make_unique<CZURSysLogDebugDev>();
    default:
      return std::make_unique<CZURNllDebugDev>();
  }
}

}  // namespace clirt
