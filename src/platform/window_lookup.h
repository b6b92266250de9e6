#pragma once
// Finding another program's top-level window by its exact title and asking it
// to close, the way the background-music program is stopped. Works on X11
// displays (with or without a window manager); elsewhere nothing is found.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zandrel {

enum class WindowCloseResult {
    Sent,      // a window with the title was found and asked to close
    NotFound,  // the display has no top-level window with that title
    NoDisplay, // there is no X11 display to look at (pure Wayland, no display)
};

// The X11 id of the first top-level window whose title (_NET_WM_NAME, else
// WM_NAME) is exactly utf8Title. Top-level means a child of the root window,
// or a child of one of those, where a reparenting window manager puts client
// windows inside its frames. With pid, only a window that says it belongs
// to that process (_NET_WM_PID) counts, so that of several programs with
// windows of the same title, one is found. Nothing when there is none or no
// X11 display. Windows that are not mapped are found as well.
std::optional<std::uint32_t> FindTopLevelWindow(std::string_view utf8Title,
                                                std::optional<std::int64_t> pid = std::nullopt);

// Sends the window found by FindTopLevelWindow a WM_DELETE_WINDOW request
// (a WM_PROTOCOLS client message, as a window manager's close button does).
WindowCloseResult CloseTopLevelWindow(std::string_view utf8Title, std::optional<std::int64_t> pid = std::nullopt);

} // namespace zandrel
