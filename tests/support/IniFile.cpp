/*
 * Flattens a wxFileConfig tree into a map by walking it recursively from the root. Each level
 * stores its own entries under their full path, then descends into its groups.
 */
#include "tests/support/IniFile.h"

#include "tests/support/TempDir.h"

#include <wx/fileconf.h>
#include <wx/wfstream.h>

#include <vector>

namespace {

void CollectEntries(wxFileConfig& config, const wxString& path, std::map<std::string, std::string>& out)
{
    // The root counts as an empty prefix, so its keys become "/Key" and not "//Key".
    wxString prefix = path == "/" ? wxString() : path;
    config.SetPath(path);
    wxString name;
    long index;
    for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index)) {
        wxString value;
        config.Read(name, &value);
        out[(prefix + "/" + name).utf8_string()] = value.utf8_string();
    }
    // Names are gathered before descending, because the recursion changes the config's current
    // path, which the enumeration works on.
    std::vector<wxString> groups;
    for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
        groups.push_back(name);
    for (const wxString& group : groups)
        CollectEntries(config, prefix + "/" + group, out);
    config.SetPath(path);
}

} // namespace

std::optional<std::map<std::string, std::string>> ReadIniEntries(const std::string& path)
{
    if (!FileExists(path))
        return std::nullopt;
    wxFileInputStream in(path);
    wxFileConfig config(in, wxConvUTF8);
    // Otherwise a value such as "$HOME" would come back replaced by the variable's content.
    config.SetExpandEnvVars(false);
    std::map<std::string, std::string> entries;
    CollectEntries(config, "/", entries);
    return entries;
}
