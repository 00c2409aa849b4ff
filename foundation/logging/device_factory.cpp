/*
 * Turns a device type code into a newly allocated output device owned by the caller;
 * CZURDebugOut::updateConfig releases it into the sink, which starts it and later stops and
 * deletes it.
 */
#include "foundation/logging/device_factory.h"

#include <clirt/debug_devices.h>
#include <clirt/file_debug_dev.h>
#include <clirt/net_debug_dev.h>

namespace clirt {

namespace {

std::unique_ptr<CZURDebugDev> makeFileDevice() { return std::make_unique<CZURFileDebugDev>(); }

std::unique_ptr<CZURDebugDev> makeNetDevice() { return std::make_unique<CZURNetDebugDev>(); }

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
    // Unknown codes must still yield an object, since installDevice calls the result without a
    // null check.
    default:
      return std::make_unique<CZURNllDebugDev>();
  }
}

}  // namespace clirt
