// The search keys of a text, and the keyword they are searched for.
#include <gtest/gtest.h>

#include "data/search_keys.h"

using namespace zandrel;

TEST(SearchKeys, FoldSimplifyAndReadAloud)
{
    const struct {
        const char* text;
        const char* folded;
        const char* simplified;
        const char* pinyin;
        const char* initials;
    } cases[] = {
        // Characters that are not Han pass through the pinyin and initials unchanged.
        {"人民币100元", "人民币100元", "人民币100元", "renminbi100yuan", "rmb100y"},
        {"第三套 人民幣", "第三套人民幣", "第三套人民币", "disantaorenminbi", "dstrmb"},
        // Full-width letters and digits, ideographic and other white space.
        {"ＵＳＤ　１００", "usd100", "usd100", "usd100", "usd100"},
        {"\t Dollar\u00a0NOTE \r\n", "dollarnote", "dollarnote", "dollarnote", "dollarnote"},
        // Case folding beyond ASCII, compatibility forms.
        {"Straße Ⅻ ﬁ", "strassexiifi", "strassexiifi", "strassexiifi", "strassexiifi"},
        {"（壹圆）", "(壹圆)", "(壹圆)", "(yiyuan)", "(yy)"},
        // Words read as people say them, not character by character.
        {"中国人民银行", "中国人民银行", "中国人民银行", "zhongguorenminyinhang", "zgrmyh"},
        {"銀行行長", "銀行行長", "银行行长", "yinhanghangzhang", "yhhz"},
        {"長城", "長城", "长城", "changcheng", "cc"},
        {"重慶 音樂", "重慶音樂", "重庆音乐", "chongqingyinyue", "cqyy"},
        {"发行", "发行", "发行", "faxing", "fx"},
        {"陆圆 大陆", "陆圆大陆", "陆圆大陆", "liuyuandalu", "lydl"},
        // A character is read as written: 乾 and 幹 both simplify to 干.
        {"乾隆 幹部", "乾隆幹部", "干隆干部", "qianlongganbu", "qlgb"},
        // Characters beyond the Basic Multilingual Plane have readings too.
        {"𠀀", "𠀀", "𠀀", "he", "h"},
        {"a\xff" "b", "a\uFFFDb", "a\uFFFDb", "a\uFFFDb", "a\uFFFDb"},
        {"", "", "", "", ""},
    };
    SearchKeyMaker maker; // reused, as the index does
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TextKeys& keys = maker.make(c.text);
        EXPECT_EQ(keys.folded, c.folded);
        EXPECT_EQ(keys.simplified, c.simplified);
        EXPECT_EQ(keys.pinyin, c.pinyin);
        EXPECT_EQ(keys.initials, c.initials);
        EXPECT_EQ(SearchKeysOf(c.text).pinyin, c.pinyin);
    }
}

TEST(SearchKeys, KeywordsAreFoldedAndSimplifiedNeverReadAloud)
{
    const struct {
        const char* keyword;
        const char* folded;
    } cases[] = {
        {"港幣", "港币"},         {"ＵＳＤ", "usd"}, {"RMB", "rmb"}, {"１００元", "100元"},
        {" 人民幣 100 ", "人民币100"}, {"　", ""},       {"yinhang", "yinhang"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(SearchKeyword(c.keyword), c.folded);
    }
}
