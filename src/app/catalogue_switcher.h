#pragma once
// What the main window asks of the catalogue's owner to open another one.
#include <string>
#include <vector>

class QWidget;

namespace zandrel::app {

// Switching the window to another catalogue, as the option menu's 打开目录…
// and 最近打开 ask for it: whoever owns the catalogue runs the old one's
// shutdown steps and the new one's start-up steps (TfrmMain::CloseCatalogue
// and OpenCatalogue among them).
class CatalogueSwitcher {
public:
    virtual ~CatalogueSwitcher() = default;
    // The catalogues opened last, newest first.
    virtual std::vector<std::string> recentCatalogues() const = 0;
    // Asks for a catalogue's folder (over parent) and switches to it;
    // nothing changes when the user cancels.
    virtual void chooseCatalogue(QWidget* parent) = 0;
    // Switches to the catalogue in dir, one of the recent ones; one that is
    // no longer there is said so (over parent) and taken off the list.
    virtual void openRecentCatalogue(const std::string& dir, QWidget* parent) = 0;
};

} // namespace zandrel::app
