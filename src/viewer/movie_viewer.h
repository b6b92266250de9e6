#pragma once
// What the main window needs from a movie player: show a movie file, hand
// a variable to the running movie, and a focusable widget to place.
#include <QObject>
#include <QString>

class QWidget;

namespace viewer {

class MovieViewer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MovieViewer() override;

    // Loads the movie file at `path` and starts playing it, replacing the
    // movie shown before. Variables set right after this call, before
    // control returns to the event loop, reach the movie as it loads.
    virtual void setMovie(const QString& path) = 0;

    // Makes `value` visible to the running movie under `name`.
    virtual void setVariable(const QString& name, const QString& value) = 0;

    // The widget that shows the movies. It takes keyboard focus and is meant
    // to fill its parent; the caller owns the layout.
    virtual QWidget* widget() = 0;

    // The movie path last given to setMovie (empty before the first).
    virtual QString movie() const = 0;
};

} // namespace viewer
