// Writes the installation the site benchmark publishes: the generated
// catalogue of bench_catalogue.h with a movie for every entry, packed into
// containers as the authoring tool packs them. Each movie is a demo note
// showing its entry's caption (its own characters, so its own device-font
// subset); every tenth is a Flash 5 movie made on Chinese Windows (GBK text,
// converted for the player).
//   bench_site_installation DIR ENTRIES
#include "authoring/demo_movie.h"
#include "authoring/outline_font.h"
#include "swf/movie_writer.h"
#include "bench_catalogue.h"
#include "media/container_writer.h"

#include "code_page.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

std::string gbk(const std::string& utf8)
{
    return testsupport::inCodePage("CP936//TRANSLIT", utf8).value_or(std::string());
}

std::vector<uint8_t> flash5Movie(const std::string& caption)
{
    swf::MovieWriter movie(5, 550, 400, 12.0);
    movie.setBackgroundColor(0xFFFFFF);
    swf::EditText field;
    field.fontId = movie.defineDeviceFont(gbk("宋体"));
    field.height = 32 * 20;
    field.bounds = {0, 520 * 20, 0, 60 * 20};
    field.initialText = gbk("人民币 " + caption);
    movie.placeObject(1, movie.defineEditText(field), swf::Matrix::translate(20 * 20, 150 * 20));
    swf::ActionBuilder a;
    a.push("VPlaySound=").pushVariable("VPlaySound").stringAdd().trace();
    movie.doAction(a);
    movie.showFrame();
    return movie.finish(false);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_site_installation DIR ENTRIES\n");
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::vector<jet::TableData> tables = bench::catalogue(std::atoi(argv[2]));
        std::filesystem::create_directories(dir / "Data");
        zandrel::media::ContainerWriterOptions options;
        options.maxContainerSize = 256 << 20;
        zandrel::media::ContainerWriter containers(dir / "Data", options);
        authoring::MovieOptions movieOptions;
        movieOptions.narration = false;
        movieOptions.captionFont = authoring::findFontCovering("中国人民银行壹圆伍角長城美元 banknote");
        jet::TableData* entities = nullptr;
        jet::TableData* media = nullptr;
        for (jet::TableData& table : tables) {
            if (table.name == "EntityData")
                entities = &table;
            if (table.name == "EntityEnData")
                media = &table;
        }
        media->rows.clear();
        for (std::size_t i = 0; i < entities->rows.size(); ++i) {
            const auto& row = entities->rows[i];
            const std::string caption = std::get<std::string>(row[1]);
            const std::vector<uint8_t> movie = i % 10 == 9
                ? flash5Movie(caption)
                : authoring::makeDemoMovie({caption, std::to_string(i % 1000), 0x2F6B4F, 0xD9B44A, {}}, movieOptions);
            const zandrel::media::ContainerItem item =
                containers.add(std::string_view(reinterpret_cast<const char*>(movie.data()), movie.size()));
            media->rows.push_back({std::stoll(std::get<std::string>(row[3])), item.SerialNo,
                                   std::int64_t(item.BeginP), std::int64_t(item.EndP)});
        }
        containers.finish();
        bench::writeInstallation(dir, tables);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_site_installation: %s\n", e.what());
        return 1;
    }
    return 0;
}
