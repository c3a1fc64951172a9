/*
 * Wraps GLib's poll function for the default main context so that chosen TCP sockets go unwatched.
 * Exclude installs FilteredPoll once and lists a port, Include takes it off the list, and each
 * poll compares the local ports of its descriptors with that list. The mutex guards the list.
 */
#include "app/GuiPollFilter.h"

#include "platform/LocalPort.h"

#include <glib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex sMutex;
std::vector<uint16_t> sExcluded;
GPollFunc sPoll = nullptr;

gint FilteredPoll(GPollFD* fds, guint count, gint timeout)
{
    std::vector<std::pair<guint, gint>> hidden;
    {
        std::lock_guard<std::mutex> lock(sMutex);
        if (!sExcluded.empty()) {
            for (guint i = 0; i < count; i++) {
                if (fds[i].fd < 0)
                    continue;
                uint16_t port = LocalTcpPortOf(fds[i].fd);
                if (port != 0 && std::find(sExcluded.begin(), sExcluded.end(), port) != sExcluded.end()) {
                    // A negative descriptor is not polled at all, not even
                    // for a hang-up.
                    hidden.emplace_back(i, fds[i].fd);
                    fds[i].fd = -1;
                }
            }
        }
    }
    // The lock is released by now, so sMutex is not held while the poll blocks.
    gint ready = sPoll(fds, count, timeout);
    for (const auto& [index, fd] : hidden) {
        fds[index].fd = fd;
        fds[index].revents = 0;
    }
    return ready;
}

} // namespace

void GuiPollFilter::Exclude(uint16_t port)
{
    if (port == 0)
        return;
    std::lock_guard<std::mutex> lock(sMutex);
    // Wrapped once only: fetched a second time, the context's function would be FilteredPoll,
    // which would then call itself.
    if (!sPoll) {
        sPoll = g_main_context_get_poll_func(nullptr);
        g_main_context_set_poll_func(nullptr, FilteredPoll);
    }
    sExcluded.push_back(port);
}

void GuiPollFilter::Include(uint16_t port)
{
    std::lock_guard<std::mutex> lock(sMutex);
    auto found = std::find(sExcluded.begin(), sExcluded.end(), port);
    // Takes out one entry: a port excluded twice stays excluded until a second Include.
    if (found != sExcluded.end())
        sExcluded.erase(found);
}

bool GuiPollFilter::Excludes(uint16_t port)
{
    std::lock_guard<std::mutex> lock(sMutex);
    return std::find(sExcluded.begin(), sExcluded.end(), port) != sExcluded.end();
}
