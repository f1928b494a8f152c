// Compiled by the nodiscard_*_stops_the_build tests with the project's warnings: each part drops
// a [[nodiscard]] result, which must stop the build.

struct [[nodiscard]] Outcome {
    bool done = false;
};

[[nodiscard]] int pendingCount();
Outcome finish();

struct Lock {
    [[nodiscard]] explicit Lock(int id);
};

void drop()
{
#if defined(PROBE_FUNCTION)
    pendingCount();
#elif defined(PROBE_TYPE)
    finish();
#elif defined(PROBE_CONSTRUCTOR)
    Lock(1);
#endif
}
