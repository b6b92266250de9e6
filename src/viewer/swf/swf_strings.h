#pragma once
// The strings a movie stores, found and replaced in every tag that holds
// them: script strings (pushed values, constant pools, labels, URLs,
// function and parameter names), text fields' variable names and initial
// text, instance, frame and export names, font names; and the character
// codes of font tables. Script lengths, branch offsets and block sizes are
// recomputed when strings change length.
#include "swf/movie.h"

#include <functional>

namespace viewer {

struct SwfStringEdit {
    // The replacement for a string, or the string itself to keep it.
    std::function<QByteArray(QByteArrayView)> text;
    // The replacement for a font table's character code; none keeps them.
    std::function<quint16(quint16)> code;
    // Write the movie in the layout of Flash 6: clip-event flags of 32 bits
    // instead of 16, two-byte font codes.
    bool toFlash6 = false;
};

// Rewrites the strings of `tags` (a movie of `version`), sprites included.
// Returns false, leaving `tags` as they were, when a tag's layout cannot be
// followed (a script branching into the middle of an action, a field
// running past its tag).
bool editStrings(QList<swf::Tag>& tags, int version, const SwfStringEdit& edit);

// Every string and wide font code of `tags`, unchanged; false as above.
bool visitStrings(const QList<swf::Tag>& tags, int version,
                  const std::function<void(QByteArrayView)>& text,
                  const std::function<void(quint16)>& code = {});

// The scripts of one action list with their strings replaced.
bool editActions(QByteArrayView actions, const SwfStringEdit& edit, QByteArray& out);

} // namespace viewer
