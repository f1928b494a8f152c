/*
 * Tests the service locator: what each kind of registration returns on lookup, when it throws, and
 * the order in which things end when the locator is destroyed. Makers count their calls or number
 * their products, so a test can tell a shared object from a new one. Asynchronous makers wait on a
 * manual clock, and drive runs such a lookup to its end. The last test uses objects that write to
 * a log from their destructors.
 */
#include "app/locator/service_locator.h"
#include "bloc/clock.h"
#include "bloc/manual_clock.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using app::ServiceLocator;

// The id tells which registration or maker call an object came from.
struct Service
{
    int id;
};
// Carries no data; it serves as a second type to register and look up.
struct Other
{
};

// Runs a task to its end on the manual clock: the makers below wait on it, never on real time.
template <class T>
std::optional<T> drive(bloc::ManualClock& clock, QCoro::Task<T> task, std::exception_ptr* error = nullptr)
{
    std::optional<T> result;
    // Separates a task that threw from one still suspended, since both leave result empty. It is
    // set after the try block, so a caught exception counts as finished too.
    bool finished = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            // Any exception is kept as it is, so a test can check that one was raised without
            // knowing its type.
            if (error)
                *error = std::current_exception();
        }
        finished = true;
    };
    auto running = runner();
    // Far longer than the 10 ms and 100 ms the makers wait.
    clock.advance(10s);
    EXPECT_TRUE(finished);
    return result;
}

// The lazy maker and the factory share one counter, so its value shows which of them ran and when.
TEST(ServiceLocatorTest, EachKindGivesTheSameOrANewObjectAsItShould)
{
    ServiceLocator locator;
    int made = 0;
    locator.registerSingleton(std::make_shared<Service>(Service{1}));
    locator.registerLazySingleton<Other>([&] {
        ++made;
        return std::make_shared<Other>();
    });
    locator.registerFactory<int>([&] { return std::make_shared<int>(++made); });

    // Compares the shared pointers, so it checks for the same object and not for equal content.
    EXPECT_EQ(locator.get<Service>(), locator.get<Service>());
    EXPECT_EQ(made, 0); // the lazy singleton waits for its first lookup
    const auto lazy = locator.get<Other>();
    EXPECT_EQ(locator.get<Other>(), lazy);
    const auto first = locator.get<int>();
    const auto second = locator.get<int>();
    EXPECT_NE(first, second);
    // The lazy singleton's one construction took the counter from 0 to 1, and its second lookup
    // left it there. The factory's two products therefore hold 2 and 3.
    EXPECT_EQ(*first, 2);
    EXPECT_EQ(*second, 3);
    EXPECT_EQ(second.use_count(), 1); // the looker-up owns a factory's product alone
}

TEST(ServiceLocatorTest, UnknownTypesAndSecondRegistrationsAreErrors)
{
    ServiceLocator locator;
    EXPECT_FALSE(locator.isRegistered<Service>());
    EXPECT_THROW((void)locator.get<Service>(), common::StateError);

    locator.registerSingleton(std::make_shared<Service>(Service{1}));
    EXPECT_TRUE(locator.isRegistered<Service>());
    EXPECT_FALSE(locator.isRegistered<Other>());
    // A type can be registered once only, whatever the kind: a factory is refused where a
    // singleton already stands.
    EXPECT_THROW(locator.registerFactory<Service>([] { return std::make_shared<Service>(); }), common::StateError);
    EXPECT_EQ(locator.get<Service>()->id, 1); // the first registration stays
}

TEST(ServiceLocatorTest, AsynchronousSingletonIsReadyOnlyWhenItsMakerHasFinished)
{
    bloc::ManualClock clock;
    ServiceLocator locator;
    int made = 0;
    locator.registerSingletonAsync<Service>([&]() -> QCoro::Task<std::shared_ptr<Service>> {
        ++made;
        co_await bloc::delay(clock, 100ms);
        co_return std::make_shared<Service>(Service{7});
    });
    EXPECT_EQ(made, 1); // started at registration
    EXPECT_TRUE(locator.isRegistered<Service>());
    // The clock has not moved, so the maker is still in its 100 ms wait. The type counts as
    // registered, but a synchronous lookup cannot wait and throws.
    EXPECT_THROW((void)locator.get<Service>(), common::StateError);

    const auto waited = drive(clock, locator.getAsync<Service>());
    ASSERT_TRUE(waited.has_value());
    EXPECT_EQ((*waited)->id, 7);
    // Once the maker has finished, the synchronous lookup works and gives the same object, without
    // a second run of the maker.
    EXPECT_EQ(locator.get<Service>(), *waited);
    EXPECT_EQ(made, 1);
}

// The maker's own exception is kept: the later synchronous lookup raises std::runtime_error again,
// not the StateError of an unfinished singleton.
TEST(ServiceLocatorTest, FailedAsynchronousSingletonFailsEveryLookup)
{
    bloc::ManualClock clock;
    ServiceLocator locator;
    locator.registerSingletonAsync<Service>([&]() -> QCoro::Task<std::shared_ptr<Service>> {
        co_await bloc::delay(clock, 10ms);
        throw std::runtime_error("idp_config.json unreadable");
    });

    std::exception_ptr error;
    EXPECT_FALSE(drive(clock, locator.getAsync<Service>(), &error).has_value());
    ASSERT_TRUE(error);
    EXPECT_THROW((void)locator.get<Service>(), std::runtime_error);
}

TEST(ServiceLocatorTest, AsynchronousFactoryMakesANewObjectPerAsynchronousLookup)
{
    bloc::ManualClock clock;
    ServiceLocator locator;
    int made = 0;
    locator.registerFactoryAsync<Service>([&]() -> QCoro::Task<std::shared_ptr<Service>> {
        co_await bloc::delay(clock, 10ms);
        co_return std::make_shared<Service>(Service{++made});
    });
    // Unlike an asynchronous singleton, registering the factory does not start its maker. A
    // synchronous lookup throws because the product exists only after a wait.
    EXPECT_EQ(made, 0);
    EXPECT_THROW((void)locator.get<Service>(), common::StateError);

    const auto first = drive(clock, locator.getAsync<Service>());
    // Starts after the first lookup has finished, so the products are numbered 1 and then 2.
    const auto second = drive(clock, locator.getAsync<Service>());
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)->id, 1);
    EXPECT_EQ((*second)->id, 2);
}

// getAsync also accepts a plain singleton, so a caller need not know how the type was registered.
TEST(ServiceLocatorTest, AsynchronousLookupOfASynchronousRegistrationAnswersAtOnce)
{
    bloc::ManualClock clock;
    ServiceLocator locator;
    locator.registerSingleton(std::make_shared<Service>(Service{3}));
    const auto found = drive(clock, locator.getAsync<Service>());
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)->id, 3);
}

} // namespace

namespace teardown {

// Each notes its name when it goes. The names sort against their registration order, so an
// order by type cannot pass for the right one.
struct Log
{
    std::vector<std::string> gone;
};
// The letter is part of the type, so Noted<'z'> and Noted<'m'> are separate registrations.
// Temporaries and copies write to the log as well when they are destroyed, and the log must
// outlive them all.
template <char Name>
struct Noted
{
    Log* log;
    ~Noted() { log->gone.push_back(std::string(1, Name)); }
};

} // namespace teardown

TEST(ServiceLocatorTest, RunsItsClosersThenLetsGoOfItsServicesNewestFirst)
{
    using teardown::Noted;
    // Declared outside the inner block because the closers and destructors write to it while the
    // locator is being destroyed.
    teardown::Log log;
    {
        ServiceLocator locator;
        locator.registerSingleton(std::make_shared<Noted<'z'>>(Noted<'z'>{&log})); // used by the ones below
        locator.registerSingleton(std::make_shared<Noted<'m'>>(Noted<'m'>{&log}));
        // The object exists only because of the lookup on the next line; without it there would be
        // no "a" at teardown.
        locator.registerLazySingleton<Noted<'a'>>([&log] { return std::make_shared<Noted<'a'>>(Noted<'a'>{&log}); });
        (void)locator.get<Noted<'a'>>();
        locator.onClose([&log] { log.gone.push_back("closed 1"); });
        locator.onClose([&log] { log.gone.push_back("closed 2"); });
        // Without this the log would already hold z, m and a, one for each temporary that was
        // copied into its shared object.
        log.gone.clear(); // the temporaries above
    }
    // Closers run first, the latest added first, while the services still exist. Services then go
    // in reverse order of registration, so "z", registered first and used by the others, goes
    // last.
    EXPECT_EQ(log.gone, (std::vector<std::string>{"closed 2", "closed 1", "a", "m", "z"}));
}
