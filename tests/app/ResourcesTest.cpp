/*
 * Checks resources at two levels: the raw bytes found by name and kind, and the streams, images
 * and bitmaps the loader makes from them. The expected bytes come from the source tree at run
 * time, so the tests need that tree as well as the binary. The lookup is shared state: the last
 * test swaps it and then puts the built-in one back, which the other tests rely on.
 */
#include "resources/Resources.h"
#include "app/ResourceLoader.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <memory>
#include <sstream>

namespace {

struct Listed
{
    std::string name, kind, file;
};

std::vector<Listed> ResourcesList()
{
    std::istringstream in(ReadFile(SourceDir() + "/resources/resources.list"));
    std::vector<Listed> listed;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Listed l;
        // A blank line fails the extraction, and the short circuit then keeps name[0] from being
        // looked at.
        if (!(fields >> l.name) || l.name[0] == '#')
            continue;
        fields >> l.kind >> l.file;
        listed.push_back(l);
    }
    return listed;
}

} // namespace

// Every file the list names is in the binary byte for byte, under its name
// and kind.
TEST(Resources, TheBinaryHoldsEveryListedFile)
{
    auto listed = ResourcesList();
    // Keeps the loop below from passing without checking anything when the list yields no entries.
    ASSERT_GE(listed.size(), 3u);
    for (const Listed& l : listed) {
        SCOPED_TRACE(l.name);
        Resources::Bytes bytes = Resources::FindBuiltIn(l.name, l.kind);
        std::string file = ReadFile(SourceDir() + "/resources/" + l.file);
        // An empty file would equal an empty lookup result, so the comparison would prove nothing.
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), file);
        // The kind is part of the key: a PNG entry asked for as TEXT must give nothing.
        EXPECT_TRUE(Resources::FindBuiltIn(l.name, "TEXT").empty() || l.kind == "TEXT");
    }
    EXPECT_TRUE(Resources::FindBuiltIn("zvkNothing", "PNG").empty());
}

TEST(Resources, TheImagesDecodeToTheirSizes)
{
    // wxImage owns the added handler and keeps it for the whole process, so it is added only if
    // absent.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    struct Image
    {
        const char* name;
        const char* kind;
        int width, height;
    };
    const Image images[] = {
        {"zvkIcon", "ICON", 32, 32},
        {"zvkSplash", "BITMAP", 360, 200},
        {"zvkArrowPopup", "PNG", 9, 5},
    };
    for (const Image& i : images) {
        SCOPED_TRACE(i.name);
        std::unique_ptr<wxMemoryInputStream> stream(LoadResourceStream(i.name, i.kind));
        ASSERT_NE(stream, nullptr);
        wxImage image(*stream, wxBITMAP_TYPE_ANY);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetWidth(), i.width);
        EXPECT_EQ(image.GetHeight(), i.height);
    }
}

TEST(Resources, TheLookUpCanBeReplaced)
{
    static const unsigned char kGarbage[] = {1, 2, 3, 4, 5};
    Resources::SetLookup([](std::string_view name, std::string_view kind) {
        if (name == "garbage" && kind == "PNG")
            return Resources::Bytes(kGarbage, sizeof kGarbage);
        // A valid pointer with zero length: the loader must treat it like a missing resource and
        // return null.
        if (name == "empty")
            return Resources::Bytes(kGarbage, 0);
        return Resources::Bytes();
    });
    std::unique_ptr<wxMemoryInputStream> stream(LoadResourceStream("garbage", "PNG"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), sizeof kGarbage);
    EXPECT_EQ(LoadResourceStream("empty", "PNG"), nullptr);
    // The splash is built in, yet a replaced lookup that doesn't know it gets no fallback.
    EXPECT_EQ(LoadResourceStream("zvkSplash", "BITMAP"), nullptr);
    {
        LogCapture log;
        wxBitmap bitmap;
        // These fail at different stages: the garbage is found but does not decode, while the
        // splash is not found.
        EXPECT_FALSE(LoadBitmapResource(bitmap, "garbage", "PNG"));
        EXPECT_FALSE(LoadBitmapResource(bitmap, "zvkSplash", "BITMAP"));
    }
    Resources::SetLookup(nullptr);
    std::unique_ptr<wxMemoryInputStream> restored(LoadResourceStream("zvkSplash", "BITMAP"));
    EXPECT_NE(restored, nullptr);
}
