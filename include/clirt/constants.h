// Named values for the host and the plug-ins in their dealings with the
// array: 64-bit command codes and event ids, 32-bit return codes and limits
// (read-only), and string objects (view names, configuration names, default
// ports, certificate-type flags, tenant ids) built when the library loads.
// The full list is include/clirt/constant_table.def.
#ifndef CLIRT_CONSTANTS_H
#define CLIRT_CONSTANTS_H

#include <string>

#pragma GCC visibility push(default)

#define CLIRT_CODE(name, high, object, index) extern const unsigned long long name;
#define CLIRT_U64(name, value) extern const unsigned long long name;
#define CLIRT_U32(name, value) extern const unsigned int name;
#define CLIRT_STRING(name, text) extern std::string name;
#include <clirt/constant_table.def>
#undef CLIRT_CODE
#undef CLIRT_U64
#undef CLIRT_U32
#undef CLIRT_STRING

#pragma GCC visibility pop

#endif  // CLIRT_CONSTANTS_H
