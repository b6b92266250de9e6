/*
 * Records every setMovie and setVariable call in one ordered list and keeps an unparented widget
 * that a test can place in a window; variable() reads that list back.
 */
#include "fakes/fake_movie_viewer.h"

namespace viewer {

FakeMovieViewer::FakeMovieViewer(QObject* parent) : MovieViewer(parent)
{
    m_widget = new QWidget;
    m_widget->setObjectName(QStringLiteral("ShockwaveFlashClient"));
    m_widget->setFocusPolicy(Qt::StrongFocus);
}

FakeMovieViewer::~FakeMovieViewer()
{
    // The widget normally ends up in the window's layout, which deletes it.
    if (m_widget && !m_widget->parent())
        delete m_widget;
}

void FakeMovieViewer::setMovie(const QString& path)
{
    m_movie = path;
    m_calls.append({Call::Movie, path, QString()});
}

void FakeMovieViewer::setVariable(const QString& name, const QString& value)
{
    m_calls.append({Call::Variable, name, value});
}

QWidget* FakeMovieViewer::widget()
{
    return m_widget;
}

QString FakeMovieViewer::variable(const QString& name) const
{
    // Walks back from the newest call and stops at the latest Movie call, so after
    // setVariable("a", "1") then setMovie("m"), variable("a") is a null string.
    for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it) {
        if (it->kind == Call::Movie)
            break;
        if (it->name == name)
            return it->value;
    }
    return QString();
}

} // namespace viewer
