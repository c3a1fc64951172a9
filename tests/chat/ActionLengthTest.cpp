#include "chat/ActionLength.h"

#include "tests/support/Bytes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Each action is held in a buffer of exactly the block's remaining bytes, so
// the sanitizer build catches any read past it.
u32 LengthOf(const std::vector<u8>& action, size_t left)
{
    std::vector<u8> block(action.begin(), action.begin() + std::min(left, action.size()));
    block.shrink_to_fit();
    return ActionLength(block.data(), block.size());
}

std::vector<u8> Text(const std::string& text)
{
    std::vector<u8> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

} // namespace

TEST(ActionLengthTest, EveryIdHasItsLengthOrIsUnknown)
{
    // The length of every listed id, with empty texts and no points where the
    // length depends on the content.
    const struct
    {
        u32 length;
        std::vector<u8> ids;
    } listed[] = {
        {1, {0x01, 0x02, 0x04, 0x05, 0x1A, 0x20, 0x22, 0x23, 0x24, 0x25, 0x26,
             0x29, 0x2A, 0x2B, 0x2C, 0x2F, 0x30, 0x31, 0x32, 0x61, 0x66, 0x67}},
        {2, {0x03, 0x75, 0x06}},
        {3, {0x18}},
        {4, {0x16, 0x17}},
        {5, {0x07, 0x2E}},
        {6, {0x1E, 0x27, 0x28, 0x2D, 0x50}},
        {8, {0x6B}},
        {9, {0x1D, 0x21}},
        {10, {0x1B, 0x1C, 0x51, 0x60}},
        {13, {0x19, 0x62, 0x68}},
        {15, {0x10}},
        {17, {0x69, 0x6A}},
        {23, {0x11}},
        {31, {0x12}},
        {39, {0x13}},
        {44, {0x14}},
    };
    // The ids that have no length, as ranges.
    const std::pair<u32, u32> unlisted[] = {{0x00, 0x00}, {0x08, 0x0F}, {0x15, 0x15},
                                            {0x1F, 0x1F}, {0x33, 0x4F}, {0x52, 0x5F},
                                            {0x63, 0x65}, {0x6C, 0x74}, {0x76, 0xFF}};
    std::map<u32, u32> expected;
    for (const auto& group : listed)
        for (u8 id : group.ids)
            ASSERT_TRUE(expected.emplace(id, group.length).second) << "id listed twice: " << int(id);
    for (const auto& [first, last] : unlisted)
        for (u32 id = first; id <= last; ++id)
            ASSERT_TRUE(expected.emplace(id, 0).second) << "id listed twice: " << id;
    ASSERT_EQ(expected.size(), 256u);

    for (const auto& [id, length] : expected) {
        SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << id);
        // Zero bytes after the id: counts of 0 and empty texts.
        std::vector<u8> action(64, 0);
        action[0] = u8(id);
        LogCapture log;
        EXPECT_EQ(LengthOf(action, action.size()), length);
        if (length == 0) {
            char line[64];
            std::snprintf(line, sizeof line, "[action] Error: Unknown Action: %x", id);
            EXPECT_EQ(log.Texts(), std::vector<wxString>{line});
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
}

TEST(ActionLengthTest, ContentDecidesTheLength)
{
    const struct
    {
        const char* what;
        std::vector<u8> action;
        u32 length;
    } cases[] = {
        {"0x16 with no points", {0x16, 0x00, 0x00, 0x00}, 4},
        {"0x16 with 3 points", Concat({{0x16, 0x00, 0x03, 0x00}, Pattern(24, 1)}), 28},
        {"0x17 with 1 point", Concat({{0x17, 0x05, 0x01, 0x00}, Pattern(8, 1)}), 12},
        {"0x06 with a text", Concat({{0x06}, Text("abc")}), 5},
        {"0x60 with a text", Concat({{0x60}, Pattern(8, 1), Text("gg wp")}), 15},
        {"0x6B with three texts", Concat({{0x6B}, Text("a"), Text("bc"), Text("def"), Pattern(4, 1)}), 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LengthOf(c.action, c.action.size()), c.length);
        // Bytes after the action belong to the next one and change nothing.
        EXPECT_EQ(LengthOf(Concat({c.action, {0x01, 0x00, 0x41}}), c.action.size() + 3), c.length);
    }
}

TEST(ActionLengthTest, ReadsNothingPastTheBlock)
{
    // left bytes of the action lie in the block; the result is the shortest
    // length the action can have, so the walk sees it run past the block.
    const struct
    {
        const char* what;
        std::vector<u8> action;
        size_t left;
        u32 length;
    } cases[] = {
        {"0x16 with 65535 points in a short block",
         {0x16, 0x00, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6},
         10,
         4 + 8 * 65535},
        {"0x17 whose count is cut off", {0x17, 0x00, 0x02}, 3, 4},
        {"0x06 whose text has no NUL", {0x06, 'a', 'b', 'c'}, 4, 5},
        {"0x06 with only its id", {0x06}, 1, 2},
        {"0x60 whose text has no NUL", Concat({{0x60}, Pattern(8, 1), {'h', 'i'}}), 11, 12},
        {"0x60 cut inside its head", {0x60, 1, 2, 3, 4}, 5, 10},
        {"0x6B whose second text has no NUL", Concat({{0x6B}, Text("a"), {'b', 'c'}}), 5, 11},
        {"0x6B whose last bytes are cut off", Concat({{0x6B}, Text("a"), Text("b"), Text("c"), {9, 9}}), 9,
         11},
        {"a fixed length past the block", {0x14, 0x00, 0x00}, 3, 44},
        {"an empty block", {0x01}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(LengthOf(c.action, c.left), c.length);
        EXPECT_TRUE(log.lines.empty());
    }
}
