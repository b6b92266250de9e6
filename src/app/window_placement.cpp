/*
 * Reads and writes the main window's placement as integer keys of one INI section in the user's
 * configuration folder, and fits a saved rectangle onto the screens present now. load gives
 * nothing for a stored size that is not positive; save rebuilds the whole file and replaces it
 * atomically.
 */
#include "app/window_placement.h"

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/user_config.h"

#include <algorithm>

namespace zandrel::app {

namespace {

constexpr const char* Section = "Window";

} // namespace

std::string WindowPlacement::file()
{
    return UserConfigDir() + "/window.ini";
}

std::optional<WindowPlacement> WindowPlacement::load()
{
    const platform::IniFile ini(file());
    WindowPlacement placement;
    placement.normal = QRect(ini.readInteger(Section, "left", 0), ini.readInteger(Section, "top", 0),
                             ini.readInteger(Section, "width", 0), ini.readInteger(Section, "height", 0));
    if (placement.normal.width() <= 0 || placement.normal.height() <= 0)
        return std::nullopt;
    // Only exactly 1 counts as maximised; any other value, or none, gives false.
    placement.maximised = ini.readInteger(Section, "maximised", 0) == 1;
    // Values below -1 are raised to -1, the "as the window makes it" case.
    placement.leftPaneWidth = std::max(-1, ini.readInteger(Section, "leftpane", -1));
    return placement;
}

void WindowPlacement::save() const
{
    std::string content = "; Zandrel: the main window as it was left\n";
    const std::pair<const char*, int> values[] = {
        {"left", normal.x()},
        {"top", normal.y()},
        {"width", normal.width()},
        {"height", normal.height()},
        {"maximised", maximised ? 1 : 0},
        {"leftpane", leftPaneWidth},
    };
    for (const auto& [key, value] : values)
        content = platform::IniFile::withValue(content, Section, key, std::to_string(value));
    // Made first because on a first run there may be no configuration folder yet.
    CreatePrivateDirectories(UserConfigDir());
    platform::writeFileAtomically(file(), content);
}

QRect fitIntoScreens(const QRect& rect, const QList<QRect>& available)
{
    if (available.isEmpty())
        return rect;
    QRect area = available.front();
    // Starting at zero with a strict comparison keeps the first screen when no screen overlaps
    // rect.
    qint64 most = 0;
    for (const QRect& screen : available) {
        const QRect common = screen.intersected(rect);
        const qint64 overlap = qint64(common.width()) * common.height();
        if (overlap > most) {
            most = overlap;
            area = screen;
        }
    }
    // Example: rect at (1800,100) sized 400x300, screens (0,0,1920x1080) and (1920,0,1280x1024):
    // it overlaps the second most (84000 against 36000 pixels), keeps its size, and its left is
    // clamped into 1920..2800, giving (1920,100).
    QRect fitted(rect.topLeft(), rect.size().boundedTo(area.size()));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height() + 1));
    return fitted;
}

} // namespace zandrel::app
