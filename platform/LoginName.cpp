/*
 * Finds the name of the process's real user in the password database, unless a replacement source
 * is installed, which is then asked instead.
 */
#include "platform/LoginName.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

std::function<wxString()>& Source()
{
    static std::function<wxString()> source;
    return source;
}

} // namespace

wxString GetLoginName()
{
    if (Source())
        return Source()();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; the fixed size is used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return wxString();
    // pw_name points into buffer, so it is converted before the buffer goes.
    return wxString(found->pw_name, wxConvLibc);
}

void SetLoginNameSource(std::function<wxString()> source)
{
    Source() = std::move(source);
}
