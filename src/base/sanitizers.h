#pragma once
// Which sanitizer this build runs under: gcc says it with __SANITIZE_*__,
// clang with __has_feature.
#if defined(__SANITIZE_THREAD__)
#define TD_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TD_THREAD_SANITIZER 1
#endif
#endif
