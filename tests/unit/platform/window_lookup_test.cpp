// Without an X11 display the lookup finds nothing and says why. The lookup
// on a real display is tested with the music program under a virtual one.
#include "platform/window_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class DisplayVariable {
public:
    explicit DisplayVariable(const char* value)
    {
        if (const char* old = std::getenv("DISPLAY"))
            saved_ = old;
        if (value)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
    }
    ~DisplayVariable()
    {
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> saved_;
};

} // namespace

TEST(WindowLookup, NoX11DisplayFindsNothing)
{
    // Unset, empty, and a display that does not exist (as on a Wayland-only
    // session with a stale variable).
    for (const char* display : {static_cast<const char*>(nullptr), "", ":987"}) {
        SCOPED_TRACE(display ? display : "(unset)");
        DisplayVariable d(display);
        EXPECT_FALSE(zandrel::FindTopLevelWindow("Zandrel声音播放 1.0").has_value());
        EXPECT_EQ(zandrel::CloseTopLevelWindow("Zandrel声音播放 1.0"), zandrel::WindowCloseResult::NoDisplay);
    }
}
