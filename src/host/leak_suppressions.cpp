// What the address and leak checkers of a sanitized build are told, in the
// programs that start SDL's video (pavo and the window's tests). The checkers
// read this from the executable when it starts, so it cannot stand in the
// window module.
#if defined(__SANITIZE_ADDRESS__)
#define PAVO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAVO_LEAK_CHECKED 1
#endif
#endif
#ifdef PAVO_LEAK_CHECKED
// The desktop message bus library that SDL's video loads keeps a buffer of its
// own to the end of the process, which is no leak of this program.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(readability-identifier-naming)
  return "leak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() {  // NOLINT(readability-identifier-naming)
  return "print_suppressions=0";
}
// The thread-local blocks of libraries loaded at run time (SDL's video and
// the graphics drivers under it, loaded with the window module) are not
// followed: the checker's record of them goes wrong with this C library and
// its leak scan then crashes at the end of the process.
extern "C" const char* __asan_default_options() {  // NOLINT(readability-identifier-naming)
  return "intercept_tls_get_addr=0";
}
#endif
