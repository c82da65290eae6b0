#pragma once

// KVAROS_ADDRESS_SANITIZER is 1 in a build with the address sanitizer. Its stack frames keep
// only 32-byte alignment, which the spills of 64-byte vector registers need, so code on such
// registers takes its narrower path there.
#if defined(__SANITIZE_ADDRESS__)
#define KVAROS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVAROS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KVAROS_ADDRESS_SANITIZER
#define KVAROS_ADDRESS_SANITIZER 0
#endif
