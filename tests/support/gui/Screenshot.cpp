/*
 * Copies pixels from the screen itself, so a picture shows whatever covers the area at that
 * moment. The capture feeds both the check for drawn content and the PNG files saved under the
 * build tree. The two waits run the event loop until a web page or a GTK widget has passed two
 * frames, so call them before capturing.
 */
#include "tests/support/gui/Screenshot.h"

#include "tests/support/EventLoop.h"
#include "tests/support/TestPaths.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/webview.h>
#include <wx/window.h>

#include "tests/support/EventLoop.h"

#include <gtk/gtk.h>

#include <filesystem>

wxImage CaptureScreen(const wxRect& area)
{
    if (area.width <= 0 || area.height <= 0)
        return wxImage();
    wxBitmap bitmap(area.width, area.height, 24);
    {
        // The block ends before the conversion, so the memory DC has let go of the bitmap when its
        // pixels are read.
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    return bitmap.ConvertToImage();
}

bool ShowsMoreThanOneColour(const wxRect& area)
{
    wxImage image = CaptureScreen(area);
    if (!image.IsOk())
        return false;
    const unsigned char* rgb = image.GetData();
    size_t size = size_t(image.GetWidth()) * size_t(image.GetHeight()) * 3;
    // Three bytes per pixel, each compared with the first: a 2x1 image has size 6 and tests only i
    // = 3. A single pixel gives false.
    for (size_t i = 3; i < size; i += 3)
        if (rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] || rgb[i + 2] != rgb[2])
            return true;
    return false;
}

bool WaitUntilDrawn(wxWebView* view, std::chrono::milliseconds timeout)
{
    // Two animation frames: the second comes once the first was presented.
    view->RunScript("window.zvkDrawn = false; requestAnimationFrame(function() { "
                    "requestAnimationFrame(function() { window.zvkDrawn = true; }); }), 0");
    auto next = std::chrono::steady_clock::now();
    return RunEventLoopUntil(
        [&] {
            // Scripts run at most every 100 ms, however often the loop asks.
            if (std::chrono::steady_clock::now() < next)
                return false;
            next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            wxString drawn;
            return view->RunScript("String(window.zvkDrawn)", &drawn) && drawn == "true";
        },
        timeout);
}

std::string SaveScreenshot(const wxImage& image, const std::string& name)
{
    if (!image.IsOk())
        return {};
    std::filesystem::path folder = std::filesystem::path(BinaryDir()) / "screenshots";
    std::error_code ec;
    // A failure here is not reported by itself; the save then fails and the path comes back empty.
    std::filesystem::create_directories(folder, ec);
    std::string path = (folder / (name + ".png")).string();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return image.SaveFile(path, wxBITMAP_TYPE_PNG) ? path : std::string();
}

std::string SaveScreenshot(wxWindow* window, const std::string& name)
{
    return SaveScreenshot(CaptureScreen(window->GetScreenRect()), name);
}

bool WaitUntilDrawn(wxWindow* window, std::chrono::milliseconds timeout)
{
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr;
    if (!clock)
        return false;
    const gint64 start = gdk_frame_clock_get_frame_counter(clock);
    auto drawn = [&] {
        // From a counter of 40, this holds at 42. Until then each check queues a redraw, since an
        // idle widget need not produce frames.
        if (gdk_frame_clock_get_frame_counter(clock) >= start + 2)
            return true;
        gtk_widget_queue_draw(widget);
        return false;
    };
    return RunEventLoopUntil(drawn, timeout);
}
