// Writes the movies the site's browser tests play beside the demo's, and a
// manifest for `zandrel-cli pack`: a Flash 5 movie made on Chinese Windows
// (its text field, font name and trace in GBK) and a Flash 8 movie with
// Chinese and Latin device-font text. Both trace VPlaySound as they get it.
//   site_test_movies DIR
#include "swf/movie_writer.h"

#include "code_page.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 550, kHeight = 400;

// Text as a Flash 5 movie made on Chinese Windows keeps it: GBK bytes.
std::string gbk(const std::string& utf8)
{
    return testsupport::inCodePage("CP936", utf8).value_or(std::string());
}

void traceNarration(swf::ActionBuilder& a)
{
    a.push("VPlaySound=").pushVariable("VPlaySound").stringAdd().trace();
}

std::vector<uint8_t> movie(int version, const std::string& fontName, const std::string& text,
                           const std::string& traced)
{
    swf::MovieWriter movie(version, kWidth, kHeight, 12.0);
    if (version >= 8)
        movie.fileAttributes(0);
    movie.setBackgroundColor(0xFFFFFF);
    swf::EditText field;
    field.fontId = movie.defineDeviceFont(fontName);
    field.height = 56 * 20;
    field.colour = swf::Rgba::fromRgb(0x000000);
    field.bounds = {0, 520 * 20, 0, 80 * 20};
    field.initialText = text;
    movie.placeObject(1, movie.defineEditText(field), swf::Matrix::translate(20 * 20, 150 * 20));
    swf::ActionBuilder a;
    traceNarration(a);
    a.push(traced).trace();
    movie.doAction(a);
    movie.showFrame();
    return movie.finish(version >= 6);
}

// Asks the player to open outside addresses, the page itself through a
// script address among them, then traces that it went on.
std::vector<uint8_t> leavingMovie()
{
    swf::MovieWriter movie(6, kWidth, kHeight, 12.0);
    movie.setBackgroundColor(0xFFFFFF);
    swf::ActionBuilder a;
    traceNarration(a);
    for (const auto& [url, target] : {std::pair<std::string, std::string>{"http://example.invalid/away", "_top"},
                                      {"javascript:document.title='left'", ""},
                                      {"http://example.invalid/window", "_blank"}}) {
        std::vector<uint8_t> payload(url.begin(), url.end());
        payload.push_back(0);
        payload.insert(payload.end(), target.begin(), target.end());
        payload.push_back(0);
        a.op(0x83, payload); // GetURL
    }
    a.push("stayed").trace();
    movie.doAction(a);
    movie.showFrame();
    return movie.finish(true);
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: site_test_movies DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = save(dir + "/gbk5.swf", movie(5, gbk("宋体"), gbk("人民币 壹佰圆"), gbk("人民币")))
        && save(dir + "/device.swf", movie(8, "_sans", "人民币 100 Yuan", "device text"))
        && save(dir + "/leave.swf", leavingMovie());
    std::ofstream manifest(dir + "/manifest.json");
    manifest << R"({
  "password": "Site2026",
  "classes": [[{"id": 1, "caption": "测试影片"}]],
  "paths": [{"id": 1, "classes": [1]}],
  "entries": [
    {"id": 1, "caption": "Flash 5 人民币", "refNo": 2001, "paths": [1], "movie": "gbk5.swf"},
    {"id": 2, "caption": "设备字体 人民币", "refNo": 2002, "paths": [1], "movie": "device.swf"},
    {"id": 3, "caption": "打开外部网址", "refNo": 2003, "paths": [1], "movie": "leave.swf"}
  ]
}
)";
    if (!ok || !manifest) {
        std::fprintf(stderr, "site_test_movies: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
