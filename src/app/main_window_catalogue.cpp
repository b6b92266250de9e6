// TfrmMain: switching to another catalogue from the option menu.
#include "app/main_window.h"

#include "app/catalogue_switcher.h"
#include "viewer/movie_viewer.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

namespace zandrel::app {

void TfrmMain::OpenCatalogue(InstallationPaths paths)
{
    m_paths = std::move(paths);
    // Nothing of the old catalogue stays on screen: its search results, the
    // keyword that found them and its last movie.
    ListView1->clear();
    edtQueryWord->clear();
    const bool movieShown = !m_viewer->movie().isEmpty();
    // The creation steps read the new catalogue's preferences, build its
    // tree, empty the history and put back the caption.
    guarded([this] { FormCreate(); });
    UpdateHistoryButtons();
    // The check marks and captions the creation steps leave as the window
    // was made: here the old catalogue may have changed them.
    acnBackground->setChecked(BackgroundMusic == 1);
    acnNoSound->setText(tr("Narration off"));
    if (movieShown)
        showEmptyStage();
}

void TfrmMain::acnOpenCatalogueExecute()
{
    if (m_catalogues)
        m_catalogues->chooseCatalogue(this);
}

void TfrmMain::fillRecentMenu()
{
    miRecent->clear();
    const std::vector<std::string> recent = m_catalogues ? m_catalogues->recentCatalogues() : std::vector<std::string>{};
    if (recent.empty()) {
        miRecent->addAction(tr("(none)"))->setEnabled(false);
        return;
    }
    for (const std::string& dir : recent) {
        QString caption = QString::fromStdString(dir);
        // A folder's "&" is no accelerator.
        caption.replace(u'&', QStringLiteral("&&"));
        QAction* item = miRecent->addAction(caption);
        connect(item, &QAction::triggered, this, [this, dir] {
            guarded([this, &dir] { m_catalogues->openRecentCatalogue(dir, this); });
        });
    }
}

} // namespace zandrel::app
