/*
 * Discards each message and reports zero bytes written, whatever the level.
 */
#include <clirt/debug_devices.h>

int CZURNllDebugDev::output(const char*, unsigned long, EDebugLevel) { return 0; }
