#pragma once

// True when the program is built with AddressSanitizer or ThreadSanitizer (GCC
// and clang name them differently). Such builds reserve terabytes of address
// space, so address-space limits cannot be set under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KX_ADDRESS_SPACE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KX_ADDRESS_SPACE_SANITIZED 1
#endif
#endif
