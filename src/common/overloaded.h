#pragma once

namespace common {

// A visitor made of several lambdas, one per alternative of a std::variant:
// std::visit(common::Overloaded{[](const A&) {...}, [](const B&) {...}}, value).
template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>; // clang 14 deduces no aggregate without it

} // namespace common
