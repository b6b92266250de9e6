#pragma once
// Search keys: the forms of a text people may type when they look for it.
// Folded: NFKC with case folding (Unicode's NFKC_Casefold), white space
// removed, so "ＵＳＤ 100" and "usd100" are the same text. Simplified: the
// folded text with traditional characters in their simplified form.
// Pinyin: its Han characters read as toneless pinyin, a few common words
// with their usual reading ("银行" yinhang, not yinxing); other characters
// pass through unchanged. Initials: the first letter of each syllable,
// other characters unchanged. "人民幣 100元": "人民幣100元", "人民币100元",
// "renminbi100yuan", "rmb100y".
#include <string>
#include <string_view>

namespace zandrel {

struct TextKeys {
    std::string folded;
    std::string simplified;
    std::string pinyin;
    std::string initials;
};

// Computes the keys of one text after another, reusing its buffers (the
// search index makes keys for every entry of a catalogue).
class SearchKeyMaker {
public:
    // The keys of text (UTF-8; bytes that are not UTF-8 count as U+FFFD).
    // Valid until the next call.
    const TextKeys& make(std::string_view text);

private:
    std::u32string folded_;
    std::u32string simplified_;
    TextKeys keys_;
};

TextKeys SearchKeysOf(std::string_view text);

// A keyword as the keys are searched for it: folded and simplified, never
// turned into pinyin ("港幣" and "港币" look for the same text).
std::string SearchKeyword(std::string_view keyword);

} // namespace zandrel
