/*
 * Looks up another client's window on the X11 display by exact title, optionally also by the
 * process id it advertises, and asks it to close. Each public call opens its own xcb connection
 * through Connection, which disconnects when the call returns. find walks the window tree level by
 * level from the root, sending all of a level's requests before reading any reply, and reads
 * titles through titleFrom and owners through pidFrom. CloseTopLevelWindow reuses find, then sends
 * the close message.
 */
#include "platform/window_lookup.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zandrel {

namespace {

// Client windows sit at most this many levels below the root: directly with
// no window manager, inside a frame with most reparenting ones, inside a
// frame's wrapper with a few (KWin).
constexpr int MaxDepth = 3;

// xcb allocates replies with malloc and leaves freeing them to the caller, so Reply releases them
// with free.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

struct Connection {
    xcb_connection_t* c = nullptr;
    int screen = 0;
    Connection()
    {
        const char* display = std::getenv("DISPLAY");
        // Without DISPLAY, c stays null and every caller reports no display.
        if (!display || !*display)
            return;
        // xcb_connect returns a connection object even on failure, which must still be
        // disconnected; screen receives the default screen number that root() walks to.
        c = xcb_connect(display, &screen);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
        }
    }
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_atom_t atom(const char* name) const
    {
        // only_if_exists is 0, so a missing atom is created on the server; a failed request yields
        // XCB_ATOM_NONE.
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_window_t root() const
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // A screen number past the last screen gives XCB_WINDOW_NONE.
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
    }
};

std::string latin1ToUtf8(const char* p, int n)
{
    std::string out;
    // Each Latin-1 byte is its own code point: 0xE9 becomes C3 A9.
    for (int i = 0; i < n; ++i) {
        const auto ch = static_cast<unsigned char>(p[i]);
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else {
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

// The title as UTF-8 from one property reply; nothing when the property is
// absent or of a type we cannot read.
std::optional<std::string> titleFrom(xcb_get_property_reply_t* r, xcb_atom_t utf8String)
{
    // Only 8-bit properties hold text; an absent property comes back with type XCB_ATOM_NONE.
    if (!r || r->type == XCB_ATOM_NONE || r->format != 8)
        return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r);
    if (r->type == XCB_ATOM_STRING)
        return latin1ToUtf8(data, n);
    if (r->type == utf8String)
        return std::string(data, static_cast<size_t>(n));
    // COMPOUND_TEXT and the like: matches only titles in plain ASCII.
    return std::string(data, static_cast<size_t>(n));
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, const std::vector<xcb_window_t>& parents)
{
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(parents.size());
    for (xcb_window_t w : parents)
        cookies.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> children;
    for (auto cookie : cookies) {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, cookie, nullptr));
        if (!r)
            continue; // the window went away meanwhile
        const xcb_window_t* kids = xcb_query_tree_children(r.get());
        children.insert(children.end(), kids, kids + xcb_query_tree_children_length(r.get()));
    }
    return children;
}

// The process a window says it belongs to (_NET_WM_PID), if it says.
std::optional<std::int64_t> pidFrom(xcb_get_property_reply_t* r)
{
    // Another type or fewer than four bytes means no usable pid, so when a pid is asked for, a
    // window without the property never matches.
    if (!r || r->type != XCB_ATOM_CARDINAL || r->format != 32 || xcb_get_property_value_length(r) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(r));
}

std::optional<xcb_window_t> find(const Connection& conn, std::string_view title, std::optional<std::int64_t> pid)
{
    xcb_connection_t* c = conn.c;
    const xcb_atom_t netWmName = conn.atom("_NET_WM_NAME");
    const xcb_atom_t netWmPid = pid ? conn.atom("_NET_WM_PID") : xcb_atom_t(XCB_ATOM_NONE);
    const xcb_atom_t utf8String = conn.atom("UTF8_STRING");
    // Long enough for any sensible title; a longer one cannot match anyway.
    const uint32_t maxWords = static_cast<uint32_t>(title.size() / 4 + 2);

    std::vector<xcb_window_t> level{conn.root()};
    // Depth 0 checks the root's children, depth 1 their children, depth 2 one level further; the
    // first level with a match wins, and within it the first window in query_tree order.
    for (int depth = 0; depth < MaxDepth && !level.empty(); ++depth) {
        level = childrenOf(c, level);
        // All requests first, then the replies: one round trip per level.
        struct Cookies {
            xcb_get_property_cookie_t net, wm;
            std::optional<xcb_get_property_cookie_t> pid;
        };
        std::vector<Cookies> cookies;
        cookies.reserve(level.size());
        for (xcb_window_t w : level)
            cookies.push_back({xcb_get_property(c, 0, w, netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords),
                xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords),
                pid ? std::optional(xcb_get_property(c, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1)) : std::nullopt});
        std::optional<xcb_window_t> found;
        for (size_t i = 0; i < level.size(); ++i) {
            Reply<xcb_get_property_reply_t> net(xcb_get_property_reply(c, cookies[i].net, nullptr));
            Reply<xcb_get_property_reply_t> wm(xcb_get_property_reply(c, cookies[i].wm, nullptr));
            Reply<xcb_get_property_reply_t> owner(
                cookies[i].pid ? xcb_get_property_reply(c, *cookies[i].pid, nullptr) : nullptr);
            if (found)
                continue; // still collect the replies that are on their way
            // WM_NAME is read only when _NET_WM_NAME is absent or unreadable, not when it differs.
            std::optional<std::string> name = titleFrom(net.get(), utf8String);
            if (!name)
                name = titleFrom(wm.get(), utf8String);
            // maxWords reads 4*(size/4+2) bytes, 16 for a 10-byte title, so a longer title arrives
            // with more bytes than utf8Title and fails the equality.
            if (name && *name == title && (!pid || pidFrom(owner.get()) == pid))
                found = level[i];
        }
        if (found)
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint32_t> FindTopLevelWindow(std::string_view utf8Title, std::optional<std::int64_t> pid)
{
    Connection conn;
    if (!conn.c)
        return std::nullopt;
    return find(conn, utf8Title, pid);
}

WindowCloseResult CloseTopLevelWindow(std::string_view utf8Title, std::optional<std::int64_t> pid)
{
    Connection conn;
    if (!conn.c)
        return WindowCloseResult::NoDisplay;
    const std::optional<xcb_window_t> window = find(conn, utf8Title, pid);
    if (!window)
        return WindowCloseResult::NotFound;

    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    // Sent with event mask NO_EVENT and no propagation, the message goes to the client that
    // created the window.
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = *window;
    event.type = conn.atom("WM_PROTOCOLS");
    event.data.data32[0] = conn.atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn.c, 0, *window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // A round trip, so the request has reached the server before we go.
    Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(conn.c, xcb_get_input_focus(conn.c), nullptr));
    // Sent only means the request reached the server; the program may still ignore it or take time
    // to close.
    return WindowCloseResult::Sent;
}

} // namespace zandrel
