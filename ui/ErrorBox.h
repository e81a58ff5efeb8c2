#pragma once

#include <QString>

#include <utility>

namespace kavrel::ui {

inline const QString ApplicationTitle = QStringLiteral("KAVREL-M1 Read/Write Command");

// The application's standard error box: the message, the application title as
// caption, an error icon and an OK button.
void ShowException(const QString &message);

// Shows the exception being handled: its message when it is a std::exception,
// else an empty message. Call only inside a catch block.
void ShowCurrentException();

// Wraps a handler so that an exception it throws is shown and goes no
// further: Qt's own code must not be unwound by an exception.
template<typename Handler>
auto Guarded(Handler handler)
{
    return [handler = std::move(handler)]() {
        try {
            handler();
        } catch (...) {
            ShowCurrentException();
        }
    };
}

} // namespace kavrel::ui
