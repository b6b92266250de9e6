#pragma once
// ApplicationEvents1: sees every event the application delivers, before the
// receiver does, and may mark it handled, which drops it.
#include <QObject>

#include <functional>

namespace zandrel::app {

class ApplicationEvents : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(QObject* receiver, QEvent* event, bool& handled)>;

    explicit ApplicationEvents(QObject* parent = nullptr);
    ~ApplicationEvents() override;

    void setOnMessage(MessageHandler handler) { m_onMessage = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageHandler m_onMessage;
};

} // namespace zandrel::app
