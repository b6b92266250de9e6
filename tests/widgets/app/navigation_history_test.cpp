// Back and Forward's list of shown entries, as sequences of steps.
#include "app/navigation_history.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using zandrel::app::NavigationHistory;
using zandrel::app::THistoryEntry;

namespace {

// Entry n, every field telling n, so that a step shows which entry it gave whole.
THistoryEntry entry(int n)
{
    // Each field is built from n (n % 2, 10n, n and its decimal text), and the test rebuilds
    // entry(RefNo) to compare Kind, Item and Caption, so a step that returned fields from two
    // different pushes fails.
    return {n % 2, std::uint64_t(n) * 10, n, QString::number(n)};
}

// One scenario: the steps to play and the state NavigationHistory must be in afterwards.
struct Case {
    const char* name;
    // Words: "+N" records N new entries (numbered on from 1), "<N" / ">N"
    // steps back / forward N times, "reset" empties the list.
    const char* steps;
    // For each "<N" and ">N": the entry the last of its steps gave, 0 when
    // that step gave none.
    std::vector<int> reached;
    // Expected current() after all steps; the empty cases expect -1.
    int current;
    int count;
    bool canGoBack;
    bool canGoForward;
};

// Lets gtest show a failing parameter as its step string.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.steps;
}

// The cases that push 1025 entries expect count() to equal Size with entry 1 still reachable, and
// 1026 pushes to lose entry 1, so the table is written for a Size of 1025.
const int Size = NavigationHistory::Size;

// For example, "+3 <2 +1 >1 <1": +3 pushes 1, 2 and 3; <2 reaches 1; +1 pushes 4 in place of 2 and
// 3, so >1 finds nothing (0) and <1 reaches 1 again, leaving current 0 of 2 entries with only
// Forward open.
const Case cases[] = {
    {"empty: nothing to step to", "<1 >1", {0, 0}, -1, 0, false, false},
    {"one entry: nothing to step to", "+1 <1 >1", {0, 0}, 0, 1, false, false},
    {"back to the first, forward to the last", "+3 <1 <1 <1 >1 >1 >1", {2, 1, 0, 2, 3, 0}, 2, 3, true, false},
    {"in the middle both ways are open", "+3 <1", {2}, 1, 3, true, true},
    {"recording drops what lay ahead", "+3 <2 +1 >1 <1", {1, 0, 1}, 0, 2, false, true},
    {"recording at the end keeps everything", "+2 <1 >1 +1 <2", {1, 2, 1}, 0, 3, false, true},
    {"reset forgets everything", "+3 <1 reset <1 >1", {2, 0, 0}, -1, 0, false, false},
    {"recording after a reset starts anew", "+3 reset +1 <1", {0}, 0, 1, false, false},
    {"exactly full keeps the first", "+1025 <1024 <1", {1, 0}, 0, Size, false, true},
    {"one more drops the oldest", "+1026 <1024 <1", {2, 0}, 0, Size, false, true},
    {"many more keep the newest", "+1030 <1 <1023 <1", {1029, 6, 0}, 0, Size, false, true},
    {"full and stepped back: recording drops only what lay ahead", "+1025 <1 +1 <1024 <1", {1024, 1, 0}, 0, Size,
     false, true},
    {"full and stepped back: the list fills up again", "+1025 <1 +2 <1024", {1024, 2}, 0, Size, false, true},
};

class Sequences : public ::testing::TestWithParam<Case> {};

TEST_P(Sequences, GiveTheEntriesInOrder)
{
    const Case& c = GetParam();
    NavigationHistory history;
    std::vector<int> reached;
    // Numbering runs on across resets, so in "+3 reset +1" the pushed entry is 4.
    int next = 1;
    std::istringstream words(c.steps);
    for (std::string word; words >> word;) {
        // Checked before the number is parsed, since std::stoi on "eset" would throw.
        if (word == "reset") {
            history.reset();
            continue;
        }
        const int n = std::stoi(word.substr(1));
        if (word[0] == '+') {
            for (int i = 0; i < n; ++i)
                history.push(entry(next++));
            continue;
        }
        ASSERT_TRUE(word[0] == '<' || word[0] == '>') << word;
        std::optional<THistoryEntry> last;
        // Only the result of the last repetition is kept, so "<1024" checks where the walk ends,
        // not each entry it passes.
        for (int i = 0; i < n; ++i)
            last = word[0] == '<' ? history.back() : history.forward();
        if (last) {
            const THistoryEntry expected = entry(last->RefNo);
            EXPECT_EQ(last->Kind, expected.Kind);
            EXPECT_EQ(last->Item, expected.Item);
            EXPECT_EQ(last->Caption, expected.Caption);
        }
        // Entries are numbered from 1, so 0 cannot be mistaken for one.
        reached.push_back(last ? last->RefNo : 0);
    }
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(history.current(), c.current);
    EXPECT_EQ(history.count(), c.count);
    EXPECT_EQ(history.canGoBack(), c.canGoBack);
    EXPECT_EQ(history.canGoForward(), c.canGoForward);
}

INSTANTIATE_TEST_SUITE_P(NavigationHistory, Sequences, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
