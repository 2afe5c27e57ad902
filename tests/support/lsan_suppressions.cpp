// Compiled into every GUI test program (see harvo_add_test). Fontconfig keeps
// its configuration for the life of the process and frees it only on an
// explicit FcFini, which Qt never calls; the leak checker of sanitizer builds
// is told so here, as no environment is needed for it.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
