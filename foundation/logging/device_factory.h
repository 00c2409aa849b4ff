// Builds the output device that a DBG_DEV_TYPE code selects.
#ifndef CLIRT_FOUNDATION_LOGGING_DEVICE_FACTORY_H
#define CLIRT_FOUNDATION_LOGGING_DEVICE_FACTORY_H

#include <clirt/debug_out.h>

#include <memory>

namespace clirt {

// A fresh, not yet started device for type (0 to 5; 5 and any other value
// give the null device).
std::unique_ptr<CZURDebugDev> makeDebugDevice(int type);

}  // namespace clirt

#endif  // CLIRT_FOUNDATION_LOGGING_DEVICE_FACTORY_H
