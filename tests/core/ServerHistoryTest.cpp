/*
 * Checks the list of recent server addresses: its order, its limit of nine, and how entries are
 * replaced or removed. Each test changes a history, then compares the whole list as Entries reads
 * it, by index from the newest.
 */
#include "core/ServerHistory.h"

#include <gtest/gtest.h>

namespace {

std::vector<wxString> Entries(const ServerHistory& history)
{
    std::vector<wxString> entries;
    for (size_t i = 0; i < history.GetCount(); i++)
        entries.push_back(history.GetHistoryFile(i));
    return entries;
}

} // namespace

TEST(ServerHistory, KeepsNineMostRecentFirst)
{
    ServerHistory history;
    for (int i = 1; i <= 10; i++)
        history.AddFileToHistory(wxString::Format("zvk://u%d@h:1", i));
    std::vector<wxString> expected;
    for (int i = 10; i >= 2; i--)
        expected.push_back(wxString::Format("zvk://u%d@h:1", i));
    EXPECT_EQ(Entries(history), expected);
    // Nine entries end at index 8; the index after them gives an empty string.
    EXPECT_EQ(history.GetHistoryFile(9), "");
}

// An address equal to an entry apart from letter case replaces it at the top.
TEST(ServerHistory, AnAddressDifferingOnlyInCaseMovesToTheTop)
{
    ServerHistory history;
    history.AddFileToHistory("zvk://Alice@Host:1");
    history.AddFileToHistory("zvk://bob@host:1");
    history.AddFileToHistory("zvk://carol@host:1");
    history.AddFileToHistory("zvk://alice@HOST:1");
    EXPECT_EQ(Entries(history),
              (std::vector<wxString>{"zvk://alice@HOST:1", "zvk://carol@host:1", "zvk://bob@host:1"}));

    history.RemoveFileFromHistory(1);
    // Only two entries are left, so index 5 removes nothing.
    history.RemoveFileFromHistory(5);
    // Rewrites the entry where it stands, without moving it to the top.
    history.SetHistoryFile(1, "zvk://bob:pw@host:1");
    EXPECT_EQ(Entries(history), (std::vector<wxString>{"zvk://alice@HOST:1", "zvk://bob:pw@host:1"}));
}
