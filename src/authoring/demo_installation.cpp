/*
 * Builds the demo catalogue from a fixed table of note groups: each group's captions become one
 * class per level and a class path, and each denomination becomes an entry filed under that path
 * or a deeper per-denomination one. DemoCatalogue hands out class and path ids while entries are
 * planned, so classes and paths come out in first-use order. Movies are made only after every
 * entry is planned, with one caption font found for all of them, and written as <refNo>.swf.
 */
#include "authoring/demo_installation.h"

#include "platform/error.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace authoring {

namespace {

struct Palette {
    uint32_t rgb;
    const char* word;
};

// Picked by a denomination's position in its group, wrapping after the eighth, so every group's
// first note gets the first colour; the word goes into the entry's keywords.
constexpr Palette kPalette[] = {
    {0xB03A3A, "红色"}, {0x2F7A5A, "绿色"}, {0x8A5A3A, "棕色"}, {0x3A5A9A, "蓝色"},
    {0x6A4A8A, "紫色"}, {0x6A7A3A, "橄榄色"}, {0x3A7A8A, "青色"}, {0x9A6A2A, "赭色"},
};

// Notes of one class: filed at the class the path names, or one level
// lower under a class per denomination.
struct NoteGroup {
    std::vector<std::string> path; // captions, level 1 first
    bool denominationClasses;
    std::vector<std::string> denominations;
    std::string unit;
    uint32_t secondary;
    bool alsoAtParent = false; // filed at the class above too
};

// Built on first call and kept; a path of three captions plus a per-denomination class fills all
// four levels.
const std::vector<NoteGroup>& noteGroups()
{
    static const std::vector<NoteGroup> groups = {
        {{"人民币", "第五套", "1999年版"}, true, {"100", "50", "20", "10", "5", "1"}, "元", 0xD9B44A},
        {{"人民币", "第五套", "2005年版"}, true, {"100", "50", "20", "10", "5"}, "元", 0xD9B44A},
        {{"人民币", "第五套", "2015年版"}, false, {"100"}, "元", 0xD9B44A, true},
        {{"人民币", "第五套", "2019年版"}, false, {"50", "20", "10", "1"}, "元", 0xD9B44A},
        {{"人民币", "第四套", "1980年版"}, false, {"100", "50", "10", "5", "2", "1"}, "元", 0xE0C070},
        {{"人民币", "第四套", "1990年版"}, false, {"100", "50"}, "元", 0xE0C070},
        {{"人民币", "第三套"}, false, {"10", "5", "2", "1"}, "元", 0xC8A860},
        {{"美元", "大头版", "1996年版"}, true, {"100", "50", "20"}, "美元", 0xC8C8B0},
        {{"美元", "大头版", "2013年版"}, false, {"100"}, "美元", 0xC8C8B0},
        {{"美元", "小头版"}, false, {"100", "50", "20", "10", "5", "1"}, "美元", 0xB8B8A0},
        {{"欧元", "第一系列"}, false, {"500", "200", "100", "50", "20", "10", "5"}, "欧元", 0xE8D890},
        {{"欧元", "欧罗巴系列"}, false, {"100", "50", "20", "10", "5"}, "欧元", 0xE8D890},
        {{"日元", "D号券"}, false, {"10000", "5000", "1000"}, "日元", 0xD0B080},
        {{"日元", "E号券", "2004年版"}, false, {"10000", "5000", "2000", "1000"}, "日元", 0xD0B080},
        {{"港币"}, false, {"1000", "500", "100", "20"}, "港元", 0xC0D0E0},
    };
    return groups;
}

class DemoCatalogue {
public:
    Manifest manifest;

    // Ids follow (level + 1) * 100 + position on that level: the first caption on level 1 gets
    // 101, the third on level 3 gets 303. A caption already seen on a level returns its id, so
    // shared currencies, series and issues share one class.
    int32_t classId(size_t level, const std::string& caption)
    {
        auto& known = m_classIds[level];
        if (auto it = known.find(caption); it != known.end())
            return it->second;
        const int32_t id = int32_t((level + 1) * 100 + manifest.classes[level].size() + 1);
        manifest.classes[level].push_back({id, caption});
        known.emplace(caption, id);
        return id;
    }

    // Levels beyond the captions keep what a default ClassPath holds. Paths are matched on their
    // whole class array by a linear search, and new ones are numbered 1, 2, 3 in order of first
    // use.
    int32_t pathId(const std::vector<std::string>& captions)
    {
        ClassPath p;
        for (size_t level = 0; level < captions.size(); ++level)
            p.classes[level] = classId(level, captions[level]);
        for (const ClassPath& existing : manifest.paths) {
            if (existing.classes == p.classes)
                return existing.id;
        }
        p.id = int32_t(manifest.paths.size() + 1);
        manifest.paths.push_back(p);
        return p.id;
    }

private:
    std::array<std::map<std::string, int32_t>, 4> m_classIds;
};

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : " ") + p;
    return out;
}

} // namespace

Manifest makeDemoManifest(const std::filesystem::path& movieDir, const MovieOptions& options,
                          const std::function<void(size_t, size_t)>& progress)
{
    DemoCatalogue catalogue;
    catalogue.manifest.password = kDemoPassword;

    struct Planned {
        CatalogueItem item;
        DemoNote note;
    };
    std::vector<Planned> planned;
    for (const NoteGroup& g : noteGroups()) {
        const int32_t groupPath = catalogue.pathId(g.path);
        for (size_t i = 0; i < g.denominations.size(); ++i) {
            const std::string label = g.denominations[i] + g.unit;
            const Palette& colour = kPalette[i % std::size(kPalette)];
            Planned p;
            // Entry ids run from 1 and reference numbers from 1001 in plan order; the reference
            // number also names the movie file.
            p.item.id = int32_t(planned.size() + 1);
            p.item.refNo = int32_t(1000 + planned.size() + 1);
            p.item.caption = join(g.path) + " " + label;
            p.item.keywords = join(g.path) + " " + label + " " + g.denominations[i] + " " + colour.word + " 纸币";
            // For example 人民币 第五套 1999年版 with 100 files that note under a fourth-level class 100元;
            // groups without per-denomination classes file it at the group's own path.
            if (g.denominationClasses) {
                std::vector<std::string> deeper = g.path;
                deeper.push_back(label);
                p.item.paths.push_back(catalogue.pathId(deeper));
            } else {
                p.item.paths.push_back(groupPath);
            }
            if (g.alsoAtParent)
                p.item.paths.push_back(catalogue.pathId({g.path.begin(), g.path.end() - 1}));
            p.note = {p.item.caption, g.denominations[i], colour.rgb, g.secondary, {}};
            planned.push_back(std::move(p));
        }
    }
    // A currency the catalogue lists without any notes yet.
    catalogue.pathId({"英镑"});

    MovieOptions movieOptions = options;
    // One font is found for every caption and denomination at once, so makeDemoMovie does not
    // search again for each note; the digits and '-' cover the narration values the movies show.
    if (!movieOptions.captionFont) {
        std::string allText;
        for (const Planned& p : planned)
            allText += p.note.caption + p.note.denomination;
        movieOptions.captionFont = findFontCovering(allText + "-0123456789");
        if (!movieOptions.captionFont)
            throw zandrel::Error("no installed font has the demo's Chinese characters; install fonts-noto-cjk");
    }

    size_t largest = 0, total = 0;
    for (size_t i = 0; i < planned.size(); ++i) {
        const std::vector<uint8_t> movie = makeDemoMovie(planned[i].note, movieOptions);
        const std::filesystem::path file = movieDir / (std::to_string(planned[i].item.refNo) + ".swf");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
        // Closing before testing the stream makes flush errors count as write failures.
        out.close();
        if (!out)
            throw zandrel::Error("cannot write " + file.string());
        planned[i].item.movie = file;
        largest = std::max(largest, movie.size());
        total += movie.size();
        catalogue.manifest.entries.push_back(planned[i].item);
        if (progress)
            progress(i + 1, planned.size());
    }
    // About six containers of ten movies each.
    catalogue.manifest.containerSizeLimit = int64_t(std::max(largest, total / 6 + 1));
    return catalogue.manifest;
}

} // namespace authoring
