/*
 * Catches any exception escaping event delivery in notify() and shows it through the Dialogs given
 * to setDialogs, or prints it to standard error when none is set; the event is then reported as
 * handled.
 */
#include "app/application.h"

#include "app/error_guard.h"
#include "app/dialogs.h"

#include <cstdio>

namespace zandrel::app {

ZandrelApplication::ZandrelApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool ZandrelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (m_dialogs) {
            reportCurrentException(*m_dialogs, activeWindow());
        } else {
            try {
                // Rethrown only so std::exception, whose what() is printed, can be told apart from
                // anything else.
                throw;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zandrel: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "zandrel: %s\n", unknownErrorMessage().toLocal8Bit().constData());
            }
        }
        return true;
    }
}

} // namespace zandrel::app
