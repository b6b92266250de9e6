#pragma once
// Errors are exceptions carrying the message the user sees. None may unwind
// into Qt's event loop: every handler runs inside runGuarded(), which ends
// the event and shows the standard error dialog instead.
#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace zandrel::app {

class Dialogs;

// The message shown for an exception caught at an event's edge, in the
// interface's own words (quoting files and the system's reasons as given).
QString errorMessage(const std::exception& error);
QString unknownErrorMessage();

// Shows the error dialog for the exception being handled; call only
// inside a catch block.
void reportCurrentException(Dialogs& dialogs, QWidget* parent) noexcept;

// Runs one event's handler; returns false when it raised an error, which has
// then been shown.
template <class Handler>
bool runGuarded(Dialogs& dialogs, QWidget* parent, Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        reportCurrentException(dialogs, parent);
        return false;
    }
}

} // namespace zandrel::app
