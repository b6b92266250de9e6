#include "viewer/swf/level_zero_host.h"

#include "swf/movie_writer.h"

#include <algorithm>

namespace viewer {
namespace {

QByteArray toBytes(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

int clampedSize(int px)
{
    return std::clamp(px, 1, 8191);
}

// No frame rate: the player then runs the host's frame on its very first
// tick, and the movie's first frame comes as soon after its arrival as it
// would if the movie had been loaded alone. The movie's own frame rate
// applies once it has replaced the host.
constexpr double kHostFrameRate = 0.0;

} // namespace

QByteArray levelZeroHost(const SwfInfo& movie, const QString& movieUrl)
{
    swf::MovieWriter writer(8, clampedSize(movie.width), clampedSize(movie.height), kHostFrameRate);
    writer.fileAttributes(0);

    // setVar: function (n, v) { _level0[n] = v; }
    swf::ActionBuilder setVar;
    setVar.pushVariable("_level0").pushVariable("n").pushVariable("v").setMember();
    // movieState: function () { return _level0._url + " " + _level0.getBytesTotal(); }
    swf::ActionBuilder movieState;
    movieState.pushVariable("_level0").push("_url").getMember().push(" ").stringAdd();
    movieState.push(0).pushVariable("_level0").push("getBytesTotal").callMethod().stringAdd();
    movieState.op(0x3E); // Return

    swf::ActionBuilder frame;
    // ASSetPropFlags(_level0, null, 2): the page's variables cannot be deleted.
    frame.push(2).pushNull().pushVariable("_level0").push(3).push("ASSetPropFlags").callFunction().pop();
    // The player copies every key of level 0 onto the movie that replaces
    // it, inherited ones included (MovieClip's methods would become the
    // movie's own variables). Without a prototype, level 0 has nothing but
    // the page's variables to pass on:
    // ASSetPropFlags(_level0, "__proto__", 0, 2); delete _level0.__proto__;
    frame.push(2).push(0).push("__proto__").pushVariable("_level0").push(4).push("ASSetPropFlags");
    frame.callFunction().pop();
    frame.pushVariable("_level0").push("__proto__").op(0x3A).pop(); // Delete
    // flash.external.ExternalInterface.addCallback(name, null, fn)
    auto addCallback = [&](const char* name, const std::vector<std::string>& params,
                           const swf::ActionBuilder& body) {
        frame.function("", params, body).pushNull().push(name).push(3);
        frame.pushVariable("flash").push("external").getMember().push("ExternalInterface").getMember();
        frame.push("addCallback").callMethod().pop();
    };
    addCallback("setVar", {"n", "v"}, setVar);
    addCallback("movieState", {}, movieState);
    // loadMovieNum(movieUrl, 0); stop()
    frame.push(movieUrl.toStdString()).push("_level0");
    const uint8_t noVariables[] = {0};
    frame.op(0x9A, noVariables); // GetURL2
    frame.stop();
    writer.doAction(frame);
    writer.showFrame();
    return toBytes(writer.finish(false));
}

QByteArray blankMovie(int width, int height, uint32_t rgb)
{
    swf::MovieWriter writer(8, clampedSize(width), clampedSize(height), 12.0);
    writer.fileAttributes(0);
    writer.setBackgroundColor(rgb);
    writer.showFrame();
    return toBytes(writer.finish(false));
}

} // namespace viewer
