#pragma once
// The demo installation's movies: one small Flash movie per catalogue entry
// showing a stylised banknote, its caption and the narration state, and
// speaking the caption in the voice the host asks for through VPlaySound
// ("0" female, "1" male, "-1" none).
#include "authoring/outline_font.h"
#include "platform/shared_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace authoring {

struct DemoNote {
    std::string caption;                 // UTF-8, shown with embedded glyphs
    std::string denomination;            // e.g. "100", drawn in two corners
    uint32_t primaryColour = 0x2F6B4F;   // 0xRRGGBB, the note's body
    uint32_t secondaryColour = 0xD9B44A; // border, emblem, security thread
    std::string narration;               // spoken text; empty: from the caption
};

struct MovieOptions {
    bool compress = true;                // CWS (zlib) instead of FWS
    bool narration = true;               // speak when espeak-ng is installed
    std::string speechProgram;           // empty: espeak-ng on PATH
    std::optional<FontFile> captionFont; // empty: found through fontconfig
};

// Variables and exported names the movie uses besides the narration mode
// the viewer sets (NarrationVariable): the movie's own.
inline constexpr const char* kStatusVariable = "NarrationStatus";
inline constexpr const char* kFemaleSoundName = "narrationFemale";
inline constexpr const char* kMaleSoundName = "narrationMale";

// The words the movie shows for each narration state.
inline constexpr const char* kStatusFemale = "解说：女声";
inline constexpr const char* kStatusMale = "解说：男声";
inline constexpr const char* kStatusOff = "解说：关闭";

// Whether makeDemoMovie(…, options) will add spoken narration.
bool demoNarrationAvailable(const MovieOptions& options);

// The spoken sentence for a note.
std::string demoNarrationText(const DemoNote& note);

// The movie file. Throws zandrel::Error when no installed font has the
// caption's characters or the speech synthesizer fails.
std::vector<uint8_t> makeDemoMovie(const DemoNote& note, const MovieOptions& options = {});

} // namespace authoring
