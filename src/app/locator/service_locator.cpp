#include "app/locator/service_locator.h"

namespace app {

ServiceLocator& ServiceLocator::instance()
{
    static ServiceLocator locator;
    return locator;
}

ServiceLocator::~ServiceLocator()
{
    while (!m_closers.empty()) {
        const auto closer = std::move(m_closers.back());
        m_closers.pop_back();
        closer();
    }
    // One at a time, the newest first: a service that ends its work as it goes still finds
    // the ones it uses in the locator.
    while (!m_order.empty()) {
        const auto found = m_entries.find(m_order.back());
        if (found != m_entries.end()) {
            Entry entry = std::move(found->second);
            m_entries.erase(found);
            m_order.pop_back();
            continue; // `entry` goes here
        }
        m_order.pop_back();
    }
}

std::shared_ptr<void> ServiceLocator::lookup(std::type_index type, const std::string& name)
{
    const auto found = m_entries.find(type);
    if (found == m_entries.end())
        throw common::StateError("Type " + name + " is not registered");
    Entry& entry = found->second;
    switch (entry.kind) {
    case Kind::singleton:
        return entry.object;
    case Kind::lazySingleton:
        if (!entry.object)
            entry.object = entry.maker();
        return entry.object;
    case Kind::factory:
        return entry.maker();
    case Kind::asyncSingleton:
        if (!entry.slot->done)
            throw common::StateError("Type " + name + " is not ready yet; look it up asynchronously");
        if (entry.slot->error)
            std::rethrow_exception(entry.slot->error);
        return entry.slot->object;
    case Kind::asyncFactory:
        throw common::StateError("Type " + name + " is made asynchronously; look it up asynchronously");
    }
    return {};
}

QCoro::Task<std::shared_ptr<void>> ServiceLocator::lookupAsync(std::type_index type, std::string name)
{
    const auto found = m_entries.find(type);
    if (found == m_entries.end())
        throw common::StateError("Type " + name + " is not registered");
    // copies: the entry may move while this waits (the map does not move its nodes, but
    // keep the coroutine independent of it)
    const Kind kind = found->second.kind;
    if (kind == Kind::asyncFactory) {
        const auto maker = found->second.asyncMaker;
        co_return co_await maker();
    }
    if (kind == Kind::asyncSingleton) {
        const auto slot = found->second.slot;
        // a named awaiter: GCC 12 destroys some temporaries of a co_await expression twice
        SlotAwaiter awaiter{slot};
        co_await awaiter;
        if (slot->error)
            std::rethrow_exception(slot->error);
        // a copy: QCoro's return_value moves from any non-const lvalue it is given
        co_return std::shared_ptr<void>(slot->object);
    }
    co_return lookup(type, name);
}

} // namespace app
