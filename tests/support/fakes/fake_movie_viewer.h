#pragma once
// A viewer for widget tests: shows nothing and records every call in order.
#include "viewer/movie_viewer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace viewer {

class FakeMovieViewer : public MovieViewer {
    Q_OBJECT
public:
    struct Call {
        enum Kind { Movie, Variable };
        Kind kind;
        QString name;  // the path for Movie, the variable name for Variable
        QString value; // empty for Movie

        bool operator==(const Call&) const = default;
    };

    explicit FakeMovieViewer(QObject* parent = nullptr);
    ~FakeMovieViewer() override;

    void setMovie(const QString& path) override;
    void setVariable(const QString& name, const QString& value) override;
    QWidget* widget() override;
    QString movie() const override { return m_movie; }

    const QList<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The value last set for `name` (since the last movie), or a null string.
    QString variable(const QString& name) const;

private:
    QList<Call> m_calls;
    QString m_movie;
    QPointer<QWidget> m_widget;
};

} // namespace viewer
