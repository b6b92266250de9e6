#pragma once
// The application object. Its notify() is the last line of defence: an
// error escaping an event handler ends that event with the standard error
// dialog instead of unwinding through Qt.
#include <QApplication>

namespace zandrel::app {

class Dialogs;

class ZandrelApplication : public QApplication {
    Q_OBJECT
public:
    ZandrelApplication(int& argc, char** argv);

    // Where caught errors are shown; without one they go to standard error.
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    Dialogs* m_dialogs = nullptr;
};

} // namespace zandrel::app
