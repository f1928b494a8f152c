#pragma once

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <qcoro/qcorotask.h>

#include "common/result.h"

namespace domain_core {

// A failure of a use case of the server-driven and branded flows. Two failures are equal when
// they are of the same class and carry equal properties.
class Failure
{
public:
    virtual ~Failure() = default;

    const std::vector<std::optional<std::string>>& properties() const noexcept { return m_properties; }

    bool operator==(const Failure& other) const
    {
        return typeid(*this) == typeid(other) && m_properties == other.m_properties;
    }

protected:
    explicit Failure(std::vector<std::optional<std::string>> properties) : m_properties(std::move(properties)) {}

private:
    std::vector<std::optional<std::string>> m_properties;
};

// A failed SDK dialogue; the message is the text of what failed, absent for a plain refusal.
class EventFailure final : public Failure
{
public:
    explicit EventFailure(std::optional<std::string> message = std::nullopt) : Failure({message}) {}

    const std::optional<std::string>& message() const noexcept { return properties().front(); }
};

using FailurePtr = std::shared_ptr<const Failure>;

template <typename T>
using Either = common::Result<T, FailurePtr>;

template <typename F, typename... Args>
FailurePtr makeFailure(Args&&... args)
{
    return std::make_shared<const F>(std::forward<Args>(args)...);
}

// A use case: one asynchronous operation that takes its parameter record and returns a
// failure or a result; it never raises.
template <typename T, typename Params>
class UseCase
{
public:
    virtual ~UseCase() = default;
    [[nodiscard]] virtual QCoro::Task<Either<T>> call(Params params) = 0;
};

// The parameter record of use cases that take none.
struct NoParams
{
    bool operator==(const NoParams&) const = default;
};

} // namespace domain_core
