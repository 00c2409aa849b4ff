// Definitions of the exported constants, expanded from the one table.
#include <clirt/constants.h>

// Each part is widened before its shift, because shifting a 32-bit value by 32 is undefined. Parts
// 1, 2, 3 give 0x0000000100020003; an object or index above 65535 would spill into the field
// above.
#define CLIRT_CODE(name, high, object, index)                                              \
  extern const unsigned long long name = (static_cast<unsigned long long>(high) << 32) |   \
                                         (static_cast<unsigned long long>(object) << 16) | \
                                         static_cast<unsigned long long>(index);
#define CLIRT_U64(name, value) extern const unsigned long long name = value;
#define CLIRT_U32(name, value) extern const unsigned int name = value;
#define CLIRT_STRING(name, text) std::string name = text;
#include <clirt/constant_table.def>
#undef CLIRT_CODE
#undef CLIRT_U64
#undef CLIRT_U32
#undef CLIRT_STRING
