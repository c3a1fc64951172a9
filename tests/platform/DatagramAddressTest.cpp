/*
 * Checks how DatagramAddress reads dotted text and how it builds, compares and prints addresses. A
 * table drives the parser through accepted and refused texts, and a second test covers the byte
 * constructor and the named addresses.
 */
#include "platform/DatagramAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(DatagramAddress, ParseTable)
{
    struct Case
    {
        const char* text;
        std::optional<uint32_t> ip; // none: refused
        const char* why;            // part of the reason when refused
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001u, ""},
        {"192.168.0.255", 0xC0A800FFu, ""},
        {"0.0.0.0", 0u, ""},
        {"255.255.255.255", 0xFFFFFFFFu, ""},
        {"010.001.000.009", 0x0A010009u, ""}, // decimal, not octal
        {"  10.0.0.1 \r\n", 0x0A000001u, ""},
        {"1. 2.\t3. 4", 0x01020304u, ""}, // blanks before a number, as "%d" allows
        {"+1.2.3.-0", 0x01020300u, ""},
        {"", std::nullopt, "four decimal numbers"},
        {"localhost", std::nullopt, "four decimal numbers"},
        {"1.2.3", std::nullopt, "four decimal numbers"},
        {"1.2.3.", std::nullopt, "four decimal numbers"},
        {"1..2.3", std::nullopt, "four decimal numbers"},
        {"1 .2.3.4", std::nullopt, "four decimal numbers"},
        {"0x7f.0.0.1", std::nullopt, "four decimal numbers"},
        {"1.2.3.256", std::nullopt, "number 4 is outside 0 to 255"},
        {"256.0.0.1", std::nullopt, "number 1 is outside 0 to 255"},
        {"1.2.-1.4", std::nullopt, "number 3 is outside 0 to 255"},
        {"1.99999999999999999999999.3.4", std::nullopt, "number 2 is outside 0 to 255"},
        {"1.2.3.4.5", 0x01020304u, ""},
        {"1.2.3.4:6112", 0x01020304u, ""},
        {"1.2.3.4x", 0x01020304u, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker that shows whether Parse wrote a reason: it must survive a success and be
        // replaced on a refusal.
        std::string why = "untouched";
        auto parsed = DatagramAddress::Parse(c.text, 6112, &why);
        // Has to stop the test on a mismatch, as the lines below read c.ip whenever parsing
        // succeeded.
        ASSERT_EQ(parsed.has_value(), c.ip.has_value()) << why;
        if (parsed) {
            EXPECT_EQ(parsed->GetIp(), *c.ip);
            // The port comes from the argument, not from the text.
            EXPECT_EQ(parsed->GetPort(), 6112);
            EXPECT_EQ(why, "untouched");
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    EXPECT_FALSE(DatagramAddress::Parse("1.2.3", 1).has_value()) << "the reason is optional";
}

TEST(DatagramAddress, BytesAndNamedAddresses)
{
    DatagramAddress a(192, 168, 0, 7, 10384);
    // 192, 168, 0 and 7 are C0, A8, 00 and 07, and GetByte counts from the left.
    EXPECT_EQ(a.GetIp(), 0xC0A80007u);
    EXPECT_EQ(a.GetByte(0), 192);
    EXPECT_EQ(a.GetByte(3), 7);
    EXPECT_EQ(a.ToString(), "192.168.0.7:10384");
    EXPECT_EQ(DatagramAddress::Localhost(6112).ToString(), "127.0.0.1:6112");
    EXPECT_EQ(DatagramAddress::Broadcast(6112).ToString(), "255.255.255.255:6112");
    EXPECT_EQ(DatagramAddress::Any(10384).ToString(), "0.0.0.0:10384");
    EXPECT_EQ(DatagramAddress(0x7F000001u, 5), DatagramAddress::Localhost(5));
    // The same address with another port is a different one.
    EXPECT_NE(DatagramAddress::Localhost(5), DatagramAddress::Localhost(6));
}
