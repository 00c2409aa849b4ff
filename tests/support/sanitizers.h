// Which sanitizer a test program is built with, for the few checks that a
// sanitizer's runtime cannot take part in.
#ifndef CLIRT_TESTS_SUPPORT_SANITIZERS_H
#define CLIRT_TESTS_SUPPORT_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define CLIRT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIRT_UNDER_ASAN 1
#endif
#endif

#endif  // CLIRT_TESTS_SUPPORT_SANITIZERS_H
