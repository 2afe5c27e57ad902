// Compiled into every end-to-end test program. Fontconfig keeps its
// configuration for the life of the process and frees it only on an explicit
// FcFini, which Qt never calls; the leak checker of sanitizer builds is told
// so here.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
