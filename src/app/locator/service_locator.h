#pragma once

#include "common/errors.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace app {

// The registry through which every part of the application finds its collaborators by
// type. It is filled once at start-up, on the UI thread, before any page exists; nothing
// is ever unregistered. Lookups return shared pointers: singletons are shared by every
// holder for the whole run; a factory's product is owned by whoever looked it up alone.
//
// A service may keep a reference to any service registered before it. So the locator lets go
// of its entries in the reverse order of registration: a service goes before the ones it uses.
// Before any goes, the closers run (newest first), while every service still exists: a service
// whose work may still wait on another ends it there.
class ServiceLocator
{
public:
    template <class T>
    using Maker = std::function<std::shared_ptr<T>()>;
    template <class T>
    using AsyncMaker = std::function<QCoro::Task<std::shared_ptr<T>>()>;

    ServiceLocator() = default;
    ~ServiceLocator();
    ServiceLocator(const ServiceLocator&) = delete;
    ServiceLocator& operator=(const ServiceLocator&) = delete;

    // The locator of the running application.
    static ServiceLocator& instance();

    // Runs `closer` when the locator goes, before any service is let go of.
    void onClose(std::function<void()> closer) { m_closers.push_back(std::move(closer)); }

    // Each registration throws StateError when the type is registered already.
    template <class T>
    void registerSingleton(std::shared_ptr<T> object)
    {
        Q_ASSERT(object);
        add<T>(Entry{Kind::singleton, std::move(object), {}, {}, nullptr});
    }

    template <class T>
    void registerLazySingleton(Maker<T> maker)
    {
        add<T>(Entry{Kind::lazySingleton, {}, [maker = std::move(maker)] { return std::shared_ptr<void>(maker()); },
                     {}, nullptr});
    }

    template <class T>
    void registerFactory(Maker<T> maker)
    {
        add<T>(Entry{Kind::factory, {}, [maker = std::move(maker)] { return std::shared_ptr<void>(maker()); }, {},
                     nullptr});
    }

    // The maker starts now; get<T>() works once it has finished, getAsync<T>() waits for it.
    // A failed maker fails every lookup with its error.
    template <class T>
    void registerSingletonAsync(AsyncMaker<T> maker)
    {
        auto slot = std::make_shared<AsyncSlot>();
        add<T>(Entry{Kind::asyncSingleton, {}, {}, {}, slot});
        (void)runAsyncSingleton<T>(std::move(maker), slot); // detached: holds only the maker and the shared slot
    }

    // Every getAsync<T>() runs the maker again and gets a new object; get<T>() fails.
    template <class T>
    void registerFactoryAsync(AsyncMaker<T> maker)
    {
        add<T>(Entry{Kind::asyncFactory, {}, {},
                     [maker = std::move(maker)]() -> QCoro::Task<std::shared_ptr<void>> {
                         co_return std::shared_ptr<void>(co_await maker());
                     },
                     nullptr});
    }

    template <class T>
    [[nodiscard]] bool isRegistered() const
    {
        return m_entries.contains(std::type_index(typeid(T)));
    }

    // Synchronous lookup. Throws StateError for a type that is not registered, an
    // asynchronous factory, or an asynchronous singleton that is not ready; rethrows the
    // error of a failed asynchronous singleton.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> get()
    {
        return std::static_pointer_cast<T>(lookup(std::type_index(typeid(T)), typeName<T>()));
    }

    // Asynchronous lookup: works for every kind; waits for an asynchronous singleton.
    template <class T>
    [[nodiscard]] QCoro::Task<std::shared_ptr<T>> getAsync()
    {
        co_return std::static_pointer_cast<T>(co_await lookupAsync(std::type_index(typeid(T)), typeName<T>()));
    }

private:
    enum class Kind { singleton, lazySingleton, factory, asyncSingleton, asyncFactory };

    struct AsyncSlot
    {
        bool done = false;
        std::shared_ptr<void> object;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Entry
    {
        Kind kind;
        std::shared_ptr<void> object;
        std::function<std::shared_ptr<void>()> maker;
        std::function<QCoro::Task<std::shared_ptr<void>>()> asyncMaker;
        std::shared_ptr<AsyncSlot> slot;
    };

    struct SlotAwaiter
    {
        std::shared_ptr<AsyncSlot> slot;
        bool await_ready() const noexcept { return slot->done; }
        void await_suspend(std::coroutine_handle<> handle) { slot->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    template <class T>
    static std::string typeName()
    {
        return typeid(T).name();
    }

    template <class T>
    void add(Entry entry)
    {
        const std::type_index type(typeid(T));
        if (m_entries.contains(type))
            throw common::StateError("Type " + typeName<T>() + " is already registered");
        m_entries.emplace(type, std::move(entry));
        m_order.push_back(type);
    }

    template <class T>
    static QCoro::Task<void> runAsyncSingleton(AsyncMaker<T> maker, std::shared_ptr<AsyncSlot> slot)
    {
        try {
            slot->object = co_await maker();
        } catch (...) {
            slot->error = std::current_exception();
        }
        slot->done = true;
        // a resumed waiter may register further waiters; take this round's list first
        const auto waiters = std::exchange(slot->waiters, {});
        for (auto waiter : waiters)
            waiter.resume();
    }

    std::shared_ptr<void> lookup(std::type_index type, const std::string& name);
    QCoro::Task<std::shared_ptr<void>> lookupAsync(std::type_index type, std::string name);

    std::map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order; // of registration
    std::vector<std::function<void()>> m_closers;
};

// The application's locator, as every page and state holder looks its services up.
inline ServiceLocator& sl()
{
    return ServiceLocator::instance();
}

} // namespace app
