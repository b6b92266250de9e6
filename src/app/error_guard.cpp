/*
 * Turns exceptions into the translated text the user sees and shows it. errorMessage picks the
 * wording by the exception's type: the program's own Error by its code, bad_alloc as lack of
 * memory, and any other std::exception with its what(). reportCurrentException rethrows the
 * exception being handled to sort it and then shows the message, falling back to standard error.
 * Nothing leaves it, because it is noexcept.
 */
#include "app/error_guard.h"

#include "app/dialogs.h"
#include "platform/error.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <new>

namespace zandrel::app {

namespace {

// The context of the texts below in the translations.
struct ErrorMessage {
    // Gives ErrorMessage a tr() whose translation context is "ErrorMessage".
    Q_DECLARE_TR_FUNCTIONS(ErrorMessage)
};

// The user's wording of one failure; the files, names and the system's own
// reasons it quotes are given as they came.
QString wording(const Error& error)
{
    // Argument i of the error, converted from std::string as UTF-8.
    const auto arg = [&](std::size_t i) { return QString::fromStdString(error.argument(i)); };
    switch (error.code()) {
    case ErrorCode::General:
        return ErrorMessage::tr("The operation failed: %1").arg(QString::fromUtf8(error.what()));
    case ErrorCode::CannotRead:
        // The two-argument arg() fills %1 and %2 in one pass, so a "%2" inside a file name is not
        // replaced again.
        return ErrorMessage::tr("Cannot read the file “%1”: %2").arg(arg(0), arg(1));
    case ErrorCode::CannotWrite:
        return ErrorMessage::tr("Cannot write the file “%1”: %2").arg(arg(0), arg(1));
    case ErrorCode::CannotCreateFolder:
        return ErrorMessage::tr("Cannot create the folder “%1”: %2").arg(arg(0), arg(1));
    case ErrorCode::NotRewritable:
        return ErrorMessage::tr("The file “%1” is in UTF-16 and is not rewritten.").arg(arg(0));
    case ErrorCode::InstallationUnusable:
        return ErrorMessage::tr("Cannot use the installation folder “%1”: %2").arg(arg(0), arg(1));
    case ErrorCode::PathRefused:
        return ErrorMessage::tr("The installation names a path that may not be used: “%1”.").arg(arg(0));
    case ErrorCode::DatabaseMissing:
        return ErrorMessage::tr("Cannot find the catalogue database “%1”.").arg(arg(0));
    case ErrorCode::DatabaseUnreadable:
        return ErrorMessage::tr("Cannot read the catalogue database “%1”: %2").arg(arg(0), arg(1));
    case ErrorCode::NotADatabase:
        return ErrorMessage::tr("“%1” is not a catalogue database (%2).").arg(arg(0), arg(1));
    case ErrorCode::DatabaseDamaged:
        return ErrorMessage::tr("The catalogue database “%1” is damaged (%2).").arg(arg(0), arg(1));
    case ErrorCode::WrongPassword:
        return ErrorMessage::tr("The catalogue database's password is not valid.");
    case ErrorCode::DatabaseEngine:
        return ErrorMessage::tr("The database engine failed: %1").arg(arg(0));
    case ErrorCode::QueryFailed:
        return ErrorMessage::tr("The catalogue query failed: %1").arg(arg(0));
    case ErrorCode::DatabaseNotOpen:
        return ErrorMessage::tr("The catalogue database is not open.");
    case ErrorCode::NotAnInteger:
        return ErrorMessage::tr("“%1” is not a valid integer.").arg(arg(0));
    case ErrorCode::PreferencesNotKept: {
        // Each cause is worded by the same function on a line of its own, so two failed writes
        // give three lines.
        QStringList lines{ErrorMessage::tr("The settings can be saved neither in “%1” nor in your own copy “%2”.")
                              .arg(arg(0), arg(1))};
        for (const Error& cause : error.causes())
            lines << wording(cause);
        return lines.join(QLatin1Char('\n'));
    }
    case ErrorCode::PlayerMissing:
        return ErrorMessage::tr("The movie player's files are not installed.");
    }
    // Reached for a code the switch does not name, and worded like General.
    return ErrorMessage::tr("The operation failed: %1").arg(QString::fromUtf8(error.what()));
}

} // namespace

QString errorMessage(const std::exception& error)
{
    // The program's own errors are tried first, since they carry a code and their arguments.
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return wording(*ours);
    // No allocation is needed to pick this text.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return ErrorMessage::tr("Not enough memory.");
    return ErrorMessage::tr("The operation failed: %1").arg(QString::fromUtf8(error.what()));
}

QString unknownErrorMessage()
{
    return ErrorMessage::tr("Unknown error");
}

void reportCurrentException(Dialogs& dialogs, QWidget* parent) noexcept
{
    QString message;
    try {
        // The rethrow lets the catch clauses below sort the current exception by type.
        throw;
    } catch (const std::exception& e) {
        message = errorMessage(e);
    } catch (...) {
        message = unknownErrorMessage();
    }
    // showError may itself throw; catching here keeps the noexcept promise and sends the message
    // to standard error instead.
    try {
        dialogs.showError(parent, message);
    } catch (...) {
        // The dialog itself failed: the message must not be lost.
        std::fprintf(stderr, "zandrel: %s\n", message.toLocal8Bit().constData());
    }
}

} // namespace zandrel::app
