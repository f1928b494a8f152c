// Compiled only into the programs that open a web view, and only in sanitizer builds
// (corvane_program_opens_web_engine in cmake/AddPackage.cmake): the defaults AddressSanitizer
// reads before ASAN_OPTIONS, which can still set the check again. The name is the sanitizer's
// own hook, hence its leading underscores.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return CORVANE_WEB_ENGINE_ASAN_EXCEPTION;
}
