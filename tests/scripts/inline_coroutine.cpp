// Compiled by the sanitizer_options_compile_an_inline_coroutine test with the options of a
// sanitizer tree (without the fuzz targets). An inline coroutine that is no instance member (here a
// static member function template, as ServiceLocator::runAsyncSingleton) sits in a section of
// its own, shared by every object file that uses it, while clang puts its resume, destroy and
// cleanup parts in the plain text section. With UBSan's check of function types clang 14 gives
// each part the signature data of the whole coroutine, measured from the coroutine's start,
// which the assembler cannot write across sections.
#include <coroutine>

struct Job
{
    struct promise_type
    {
        Job get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
};

struct Registry
{
    template <class T>
    static Job run(T value)
    {
        co_await std::suspend_always{};
        (void)value;
    }
};

void start()
{
    Registry::run(1);
}
