// Linked into the test program that breaks PostgreSQL connections during a
// commit. libpqxx 6.4 drops the PGresult of a COMMIT whose connection broke
// without freeing it (inside the library, before a result object owns it); the
// leak checker of sanitizer builds is told so here.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libpqxx\n";
}
