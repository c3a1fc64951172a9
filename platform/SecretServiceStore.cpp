/*
 * Keeps server passwords in the desktop's keyring through libsecret, with mThisRun as a fallback
 * in memory for those the keyring did not take. Store tries the keyring first, while Lookup asks
 * the fallback first. The libsecret calls are synchronous, so the caller waits for the service to
 * answer.
 */
#include "platform/SecretServiceStore.h"

#include <libsecret/secret.h>
#include <wx/log.h>

namespace {

// The attribute name must match the one passed to the store and lookup calls, and the null row
// ends the list. The schema name takes part in matching, so changing it would hide passwords saved
// earlier.
const SecretSchema kServerSchema = {
    "net.zarvokast.Client.Server",
    SECRET_SCHEMA_NONE,
    {
        {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Takes over the error, which must not be null: the text is copied out before the error is freed.
wxString TakeMessage(GError* error)
{
    wxString message = wxString::FromUTF8(error->message);
    g_error_free(error);
    return message;
}

} // namespace

bool SecretServiceStore::Store(const wxString& entry, const wxString& password)
{
    GError* error = nullptr;
    wxString label = "Zarvokast Client: " + entry;
    // The attributes are variadic arguments, which get no conversion to a C string, hence the
    // cast; the last nullptr ends their list.
    gboolean stored = secret_password_store_sync(&kServerSchema, SECRET_COLLECTION_DEFAULT, label.utf8_str(),
                                                 password.utf8_str(), nullptr, &error, "server",
                                                 static_cast<const char*>(entry.utf8_str()), nullptr);
    if (stored && !error) {
        // The keyring holds it now; an older copy of this run must not shadow it.
        mThisRun.Remove(entry);
        return true;
    }
    // The message is taken even if the warning is then suppressed, so the error is freed either
    // way.
    WarnUnreachable(error ? TakeMessage(error) : wxString("the password was not stored"), entry);
    mThisRun.Store(entry, password);
    return false;
}

bool SecretServiceStore::Lookup(const wxString& entry, wxString& password)
{
    // A password here is one the keyring failed to take, so it is newer than any the keyring may
    // still hold for the entry.
    if (mThisRun.Lookup(entry, password))
        return true;
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(&kServerSchema, nullptr, &error, "server",
                                               static_cast<const char*>(entry.utf8_str()), nullptr);
    if (error) {
        Log(wxLOG_Message, wxString::Format("No credential store is reachable (%s): no saved password for %s",
                                            TakeMessage(error), entry));
        return false;
    }
    // No error and no result means the keyring answered but has no such entry, which is not worth
    // a log line.
    if (!found)
        return false;
    password = wxString::FromUTF8(found);
    // Frees the library's copy with its own function, which also wipes it; the text has been
    // copied by then.
    secret_password_free(found);
    return true;
}

void SecretServiceStore::WarnUnreachable(const wxString& reason, const wxString& entry)
{
    // One warning per store object is enough; later failures still keep their password in
    // mThisRun.
    if (mWarned)
        return;
    mWarned = true;
    Log(wxLOG_Warning, wxString::Format("No credential store is reachable (%s): passwords of recent servers "
                                        "such as %s are kept for this run only",
                                        reason, entry));
}
