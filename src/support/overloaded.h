#pragma once

namespace orvelle {

// One callable of several lambdas, for std::visit: a variant alternative
// without its own lambda then fails to compile instead of being skipped.
template <class... Callables>
struct Overloaded : Callables... {
    using Callables::operator()...;
};
template <class... Callables>
Overloaded(Callables...) -> Overloaded<Callables...>;

}  // namespace orvelle
