/*
 * Holds the process's current credential store and the log lines that stores write early on. Get
 * creates the Secret Service store when none is set, which is also how Replace with null brings it
 * back. Log queues lines until ReleaseLog has run.
 */
#include "platform/CredentialStore.h"

#include "platform/SecretServiceStore.h"

#include <optional>
#include <vector>

namespace {

std::unique_ptr<CredentialStore>& Current()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}

struct HeldLine
{
    wxLogLevel level;
    wxString text;
};

// Every line logged so far while holding; none once released.
std::optional<std::vector<HeldLine>>& Held()
{
    // The in_place makes it start as an empty list rather than as no list, so holding is on from
    // the first line.
    static std::optional<std::vector<HeldLine>> held{std::in_place};
    return held;
}

} // namespace

CredentialStore& CredentialStore::Get()
{
    if (!Current())
        Current() = std::make_unique<SecretServiceStore>();
    return *Current();
}

std::unique_ptr<CredentialStore> CredentialStore::Replace(std::unique_ptr<CredentialStore> store)
{
    std::unique_ptr<CredentialStore> previous = std::move(Current());
    Current() = std::move(store);
    return previous;
}

void CredentialStore::ReleaseLog()
{
    // A moved-from optional still counts as filled, hence the reset. Doing it before the loop lets
    // a line logged meanwhile go straight out, and makes a second call do nothing.
    std::optional<std::vector<HeldLine>> held = std::move(Held());
    Held().reset();
    if (!held)
        return;
    for (const HeldLine& line : *held)
        wxLogGeneric(line.level, "%s", line.text);
}

void CredentialStore::Log(wxLogLevel level, const wxString& text)
{
    if (Held())
        Held()->push_back({level, text});
    else
        wxLogGeneric(level, "%s", text);
}
