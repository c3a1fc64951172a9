#pragma once

#include <string>

#include <wx/string.h>

// Read-only access to Wine's registry of the current user (HKEY_CURRENT_USER),
// which Wine keeps as text in $WINEPREFIX/user.reg (else ~/.wine/user.reg).
class WineRegistry
{
public:
    enum Lookup {
        KEY_MISSING,      // no such key (or no registry file at all)
        VALUE_UNREADABLE, // the key exists, the value is missing or not a string
        VALUE_READ,
    };

    // The user registry file Wine uses for this process's environment.
    static std::string UserRegistryFile();

    // Reads a string value as stored (no expansion). Key paths are relative to
    // HKEY_CURRENT_USER, with single backslashes; names compare without case.
    static Lookup ReadUserString(const wxString& keyPath, const wxString& valueName, wxString& value);

    // The same on the text of a registry file.
    static Lookup ReadString(const wxString& registryText, const wxString& keyPath, const wxString& valueName,
                             wxString& value);
};
