#include "app/error_guard.h"

#include "app/dialogs.h"

#include <QWidget>

#include <cstdio>

namespace zandrel::app {

QString errorMessage(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString unknownErrorMessage()
{
    return QStringLiteral("未知错误");
}

void reportCurrentException(Dialogs& dialogs, QWidget* parent) noexcept
{
    QString message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = errorMessage(e);
    } catch (...) {
        message = unknownErrorMessage();
    }
    try {
        dialogs.showError(parent, message);
    } catch (...) {
        // The dialog itself failed: the message must not be lost.
        std::fprintf(stderr, "zandrel: %s\n", message.toLocal8Bit().constData());
    }
}

} // namespace zandrel::app
