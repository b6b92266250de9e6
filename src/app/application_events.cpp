/*
 * Filters every event of the application for as long as it lives and hands each one to the handler
 * set by setOnMessage.
 */
#include "app/application_events.h"

#include <QCoreApplication>

namespace zandrel::app {

ApplicationEvents::ApplicationEvents(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ApplicationEvents::~ApplicationEvents()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool ApplicationEvents::eventFilter(QObject* watched, QEvent* event)
{
    // Without a handler this stays false, so every event goes on to its receiver.
    bool handled = false;
    if (m_onMessage)
        m_onMessage(watched, event, handled);
    return handled;
}

} // namespace zandrel::app
