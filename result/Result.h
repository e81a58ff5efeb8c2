#pragma once

#include "result/Failure.h"

#include <optional>
#include <utility>
#include <variant>

namespace kavrel::result {

// A value, or the failure that kept it from being made.
template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::move(value))
    {}
    Result(Failure failure)
        : state_(std::move(failure))
    {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    // Only when ok().
    const T &value() const & { return std::get<T>(state_); }
    T &&value() && { return std::get<T>(std::move(state_)); }
    // The value, or fallback when there is none.
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    // Only when not ok().
    const Failure &failure() const { return std::get<Failure>(state_); }
    FailureKind kind() const { return failure().kind; }
    bool failedWith(FailureKind failureKind) const { return !ok() && kind() == failureKind; }
    // The failure's message; empty when ok(), so a line can show it either way.
    QString message() const { return ok() ? QString() : failure().message; }

private:
    std::variant<T, Failure> state_;
};

// A step that has no value: passed, or the failure that stopped it.
template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure)
        : failure_(std::move(failure))
    {}

    bool ok() const { return !failure_.has_value(); }
    // Only when not ok().
    const Failure &failure() const { return *failure_; }
    FailureKind kind() const { return failure_->kind; }
    bool failedWith(FailureKind failureKind) const { return !ok() && kind() == failureKind; }
    QString message() const { return ok() ? QString() : failure_->message; }

private:
    std::optional<Failure> failure_;
};

using Check = Result<void>;

// A value or a step refused before anything is sent or written, with a
// message for the operator.
inline Failure Refused(const QString &message)
{
    return {FailureKind::Input, message};
}

} // namespace kavrel::result
