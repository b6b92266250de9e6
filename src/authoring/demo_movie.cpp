/*
 * Generates one demo note's Flash movie: a banknote drawn as a single shape, text fields for
 * denomination, caption, narration status and narration value, and, when speech is available, two
 * synthesized voices exported as sounds. ActionScript built with ActionBuilder compares the
 * narration variable with the last value seen, on the first frame and on every pass of a two-frame
 * loop, then updates the status text, traces the change and starts the matching voice.
 */
#include "authoring/demo_movie.h"

#include "authoring/speech.h"
#include "platform/error.h"
#include "swf/movie_writer.h"

namespace authoring {

namespace {

constexpr int kWidth = 600, kHeight = 400; // stage, pixels
// Flash coordinates are in twips, twenty to a pixel: px(30) gives 600.
constexpr int kTwips = 20;
constexpr int kSoundRate = 11025;          // plenty for speech, half the size of 22 kHz
constexpr const char* kLastValueVariable = "lastPlaySound";
constexpr const char* kSoundObjectVariable = "narration";
// A starting value the narration variable is not expected to hold, so the first check reports
// whatever value the host set at the start.
constexpr const char* kNeverSeen = "\x01unset";

int32_t px(double v)
{
    return int32_t(v * kTwips);
}

swf::Rect pxRect(double x0, double y0, double x1, double y1)
{
    // swf::Rect takes the x range and then the y range, so the arguments are reordered.
    return {px(x0), px(x1), px(y0), px(y1)};
}

// Mixes an 0xRRGGBB colour with white; amount 0 keeps it, 1 gives white.
swf::Rgba lighter(uint32_t rgb, double amount, uint8_t alpha = 255)
{
    const swf::Rgba c = swf::Rgba::fromRgb(rgb, alpha);
    // Example: channel 0x3A (58) at amount 0.45 gives 58 + 197 × 0.45 = 146.65, truncated to 146.
    auto mix = [amount](uint8_t v) { return uint8_t(v + (255 - v) * amount); };
    return {mix(c.r), mix(c.g), mix(c.b), alpha};
}

swf::Shape banknoteShape(const DemoNote& note)
{
    swf::Shape s;
    const swf::Rect body = pxRect(30, 30, 570, 290);
    s.fills.push_back(swf::FillStyle::linearGradient(body, {{0, swf::Rgba::fromRgb(note.primaryColour)},
                                                       {128, lighter(note.primaryColour, 0.45)},
                                                       {255, swf::Rgba::fromRgb(note.primaryColour)}}));
    s.fills.push_back(swf::FillStyle::solid(swf::Rgba::fromRgb(note.secondaryColour, 120))); // emblem, thread
    s.fills.push_back(swf::FillStyle::solid(lighter(note.primaryColour, 0.8, 90)));     // watermark oval
    s.lines.push_back({uint16_t(px(4)), swf::Rgba::fromRgb(note.secondaryColour)});
    s.lines.push_back({uint16_t(px(2)), swf::Rgba::fromRgb(note.secondaryColour, 200)});
    s.lines.push_back({uint16_t(px(2)), swf::Rgba{255, 255, 255, 170}});

    // As its use shows, each setStyle picks a fill by 1-based position among the fills above and a
    // line among the lines, 0 for none: the body takes the gradient and thick border, the inner
    // frame only the thin line, the thread the emblem fill, the emblem circle also the white line,
    // the watermark only its fill.
    swf::Path& p = s.path;
    p.setStyle(0, 1, 1);
    p.roundedRect(body, px(14));
    p.setStyle(0, 0, 2);
    p.roundedRect(pxRect(44, 44, 556, 276), px(8));
    p.setStyle(0, 2, 0);
    p.rect(pxRect(150, 30, 158, 290));
    p.setStyle(0, 2, 3);
    p.circle(px(440), px(160), px(68));
    p.setStyle(0, 3, 0);
    p.circle(px(250), px(160), px(44));
    return s;
}

// Runs once per call site: on the first frame and on every pass of the
// watch loop. Acts only when VPlaySound differs from the value last seen,
// so the trace marks the start and every change.
void appendNarrationCheck(swf::ActionBuilder& a, bool withSound)
{
    const auto done = a.newLabel(), female = a.newLabel(), male = a.newLabel();
    // Equal strings jump straight to the end, so an unchanged value costs one comparison per frame
    // and restarts no sound.
    a.pushVariable(zandrel::NarrationVariable).pushVariable(kLastValueVariable).stringEquals().ifTrue(done);

    a.assign(kLastValueVariable, [](swf::ActionBuilder& b) { b.pushVariable(zandrel::NarrationVariable); });
    a.push(std::string(zandrel::NarrationVariable) + "=").pushVariable(zandrel::NarrationVariable).stringAdd().trace();
    // Stopping first keeps a voice still speaking from overlapping the new one, and silences it
    // when narration is switched off.
    a.stopSounds();
    a.pushVariable(zandrel::NarrationVariable).push("0").stringEquals().ifTrue(female);
    a.pushVariable(zandrel::NarrationVariable).push("1").stringEquals().ifTrue(male);
    // Any value other than "0" and "1", such as "-1", sets the status to off.
    a.assign(kStatusVariable, kStatusOff).jump(done);

    // Without sounds only the status words change; with them the exported sound is attached to the
    // narration Sound object and started, popping each method's unused result.
    auto speak = [&](const char* soundName) {
        if (!withSound)
            return;
        a.push(soundName).callMethodOn(kSoundObjectVariable, "attachSound", 1).pop();
        a.callMethodOn(kSoundObjectVariable, "start", 0).pop();
    };
    a.bind(female).assign(kStatusVariable, kStatusFemale);
    speak(kFemaleSoundName);
    a.jump(done);
    a.bind(male).assign(kStatusVariable, kStatusMale);
    speak(kMaleSoundName);
    a.bind(done);
}

} // namespace

bool demoNarrationAvailable(const MovieOptions& options)
{
    // The same test makeDemoMovie applies before synthesizing; synthesis itself can still fail and
    // throw there.
    return options.narration && findSpeechSynthesizer(options.speechProgram).has_value();
}

std::string demoNarrationText(const DemoNote& note)
{
    return note.narration.empty() ? "这是" + note.caption + "。" : note.narration;
}

std::vector<uint8_t> makeDemoMovie(const DemoNote& note, const MovieOptions& options)
{
    if (note.caption.empty())
        throw zandrel::Error("a demo movie needs a caption");

    // Glyphs: the caption, the denomination and what VPlaySound can show.
    const std::string glyphText = note.caption + note.denomination + "-0123456789";
    std::optional<FontFile> fontFile = options.captionFont;
    if (!fontFile)
        fontFile = findFontCovering(glyphText);
    if (!fontFile) {
        throw zandrel::Error("no installed font has every character of \"" + note.caption +
                             "\"; install a Chinese font such as fonts-noto-cjk");
    }
    const swf::Font font = loadFontGlyphs(*fontFile, glyphText, swf::FontTag::DefineFont3, "Zandrel Demo");

    std::optional<Pcm> female, male;
    if (options.narration) {
        if (const auto synth = findSpeechSynthesizer(options.speechProgram)) {
            const std::string sentence = demoNarrationText(note);
            // Both voices say the same sentence; each is resampled to kSoundRate before being
            // stored.
            female = downsample(synthesizeMandarin(*synth, sentence, Voice::Female), kSoundRate);
            male = downsample(synthesizeMandarin(*synth, sentence, Voice::Male), kSoundRate);
        }
    }
    // Sounds go in only when both voices were made; otherwise the movie still shows status changes
    // but stays silent.
    const bool withSound = female && male;

    swf::MovieWriter writer(8, kWidth, kHeight, 12.0);
    writer.fileAttributes(0);
    writer.setBackgroundColor(0xF2EEE4);

    if (withSound) {
        const uint16_t f = writer.defineSound(swf::Sound::fromPcm16(female->samples, female->sampleRate));
        const uint16_t m = writer.defineSound(swf::Sound::fromPcm16(male->samples, male->sampleRate));
        writer.exportAssets({{f, kFemaleSoundName}, {m, kMaleSoundName}});
    }

    writer.placeObject(1, writer.defineShape(banknoteShape(note)));

    const uint16_t fontId = writer.defineFont(font, swf::FontTag::DefineFont3);
    const uint16_t deviceFontId = writer.defineDeviceFont("_sans");
    // One text field; outlines from the embedded font unless a device font
    // is given. Align: 0 left, 1 right, 2 centre.
    auto field = [](uint16_t font, bool outlines, int heightPx, swf::Rgba colour, uint8_t align, double w, double h) {
        swf::EditText t;
        t.fontId = font;
        t.useOutlines = outlines;
        t.height = uint16_t(px(heightPx));
        t.colour = colour;
        t.hasLayout = true;
        t.align = align;
        t.bounds = pxRect(0, 0, w, h);
        return t;
    };

    if (!note.denomination.empty()) {
        swf::EditText denomination = field(fontId, true, 44, {255, 255, 255, 235}, 0, 220, 60);
        denomination.initialText = note.denomination;
        // The same field definition is placed twice: left-aligned near the top left, then
        // right-aligned in its 220-pixel field at x 324, so its right edge falls at 544, inside
        // the inner frame at 556.
        writer.placeObject(2, writer.defineEditText(denomination), swf::Matrix::translate(px(56), px(50)));
        denomination.align = 1;
        writer.placeObject(3, writer.defineEditText(denomination), swf::Matrix::translate(px(324), px(212)));
    }

    swf::EditText caption = field(fontId, true, 24, swf::Rgba::fromRgb(0x222222), 2, 560, 62);
    caption.initialText = note.caption;
    caption.wordWrap = caption.multiline = true;
    // Centred across 560 pixels from x 20, just below the body, which ends at y 290; a caption too
    // long for one line wraps.
    writer.placeObject(4, writer.defineEditText(caption), swf::Matrix::translate(px(20), px(298)));

    // The status words use a device font on purpose: the player must be
    // given a Chinese font by its host to show them.
    swf::EditText status = field(deviceFontId, false, 18, swf::Rgba::fromRgb(0x404040), 0, 300, 28);
    status.variable = kStatusVariable;
    writer.placeObject(5, writer.defineEditText(status), swf::Matrix::translate(px(30), px(364)));

    swf::EditText value = field(fontId, true, 18, swf::Rgba::fromRgb(0x404040), 1, 150, 28);
    // Bound to the narration variable, so the field shows whatever the host sets, such as "-1".
    value.variable = zandrel::NarrationVariable;
    writer.placeObject(6, writer.defineEditText(value), swf::Matrix::translate(px(420), px(364)));

    // Frame 1 sets up and reports the starting value; frames 2 and 3 loop,
    // so a value changed later (by a host that can set variables) is seen.
    swf::ActionBuilder init;
    // Set only on the first frame; the loop goes back to the watch frame, so this reset and the
    // Sound object's creation happen once.
    init.assign(kLastValueVariable, kNeverSeen);
    if (withSound) {
        init.assign(kSoundObjectVariable, [](swf::ActionBuilder& b) {
            // new Sound(_root): the argument, then the argument count, then the class name.
            b.pushVariable("_root").push(1).push("Sound").newObject();
        });
    }
    appendNarrationCheck(init, withSound);
    writer.doAction(init);
    writer.showFrame();

    swf::ActionBuilder watch;
    appendNarrationCheck(watch, withSound);
    writer.doAction(watch);
    writer.showFrame();

    swf::ActionBuilder loop;
    loop.gotoFrame(1).play();
    writer.doAction(loop);
    writer.showFrame();

    return writer.finish(options.compress);
}

} // namespace authoring
