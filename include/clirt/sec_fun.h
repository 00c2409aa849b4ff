// Memory copies and fills through the bounds-checking memory library. A
// refused call is logged on logging module 0; the caller is not told.
#ifndef CLIRT_SEC_FUN_H
#define CLIRT_SEC_FUN_H

#include <cstddef>

#pragma GCC visibility push(default)

class SecFun {
 public:
  SecFun() {}
  ~SecFun() {}

  // Copies count bytes of src into dest, which holds destMax bytes.
  static void memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
  // Fills count bytes of dest (destMax bytes) with the low byte of value.
  static void memset_s(void* dest, size_t destMax, int value, size_t count);
};

#pragma GCC visibility pop

#endif  // CLIRT_SEC_FUN_H
