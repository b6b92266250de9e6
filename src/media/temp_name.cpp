/*
 * Draws temporary file names from one shared, unseeded generator. Each name takes the same count
 * of draws, so the names depend only on the order of the calls.
 */
#include "media/temp_name.h"

namespace zandrel::media {

std::uint32_t RandomState::draw(std::uint32_t range)
{
    S = S * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(S) * range) >> 32);
}

std::string MakeTempFileName(std::int32_t RefNo, RandomState& random)
{
    std::string name;
    name.reserve(3 + 2 * 11 + 31);
    for (int i = 0; i < 3; ++i)
        name += static_cast<char>('0' + random.draw(10));
    const std::string number = std::to_string(RefNo);
    name += number;
    name += number;
    // Every draw happens, even those whose digits fall beyond the 32 kept.
    for (int i = 0; i < 31; ++i)
        name += static_cast<char>('0' + random.draw(10));
    // Example: RefNo 12345 gives 3 + 5 + 5 = 13 characters, the 31 drawn digits bring that to 44,
    // and the name is cut to 32.
    name.resize(32);
    return name + ".TMP";
}

} // namespace zandrel::media
