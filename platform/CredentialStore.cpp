#include "platform/CredentialStore.h"

#include "platform/SecretServiceStore.h"

namespace {

std::unique_ptr<CredentialStore>& Current()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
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
