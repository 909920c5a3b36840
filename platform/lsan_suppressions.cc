// Widget tests run with LeakSanitizer: the caches fontconfig keeps until the process ends are
// not leaks of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
