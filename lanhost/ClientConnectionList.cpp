/*
 * Keeps the connections in a std::list in order of arrival and finds them by a linear search for
 * the key. Release takes a single entry out and Delete is built on it, so both treat an unknown
 * key alike.
 */
#include "lanhost/ClientConnectionList.h"

#include "lanhost/ClientConnection.h"

#include <algorithm>

ClientConnectionList::ClientConnectionList() = default;

ClientConnectionList::~ClientConnectionList()
{
    Clear();
}

ClientConnection* ClientConnectionList::Find(u32 key) const
{
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [key](const Entry& e) { return e.key == key; });
    return it == mEntries.end() ? nullptr : it->connection.get();
}

void ClientConnectionList::Append(u32 key, std::unique_ptr<ClientConnection> connection)
{
    // A key that is already present is not refused; Find and Release then meet the older entry
    // first.
    mEntries.push_back({key, std::move(connection)});
}

std::unique_ptr<ClientConnection> ClientConnectionList::Release(u32 key)
{
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [key](const Entry& e) { return e.key == key; });
    if (it == mEntries.end())
        return nullptr;
    std::unique_ptr<ClientConnection> connection = std::move(it->connection);
    mEntries.erase(it);
    return connection;
}

bool ClientConnectionList::Delete(u32 key)
{
    // Out of the list before its destructor runs, so nothing finds it half gone.
    std::unique_ptr<ClientConnection> connection = Release(key);
    return connection != nullptr;
}

void ClientConnectionList::Clear()
{
    while (!mEntries.empty()) {
        // Moved out and its entry popped before the local variable ends, so a destructor that
        // looks into the list does not meet its own entry.
        std::unique_ptr<ClientConnection> connection = std::move(mEntries.front().connection);
        mEntries.pop_front();
    }
}

std::vector<u32> ClientConnectionList::Keys() const
{
    std::vector<u32> keys;
    keys.reserve(mEntries.size());
    for (const Entry& e : mEntries)
        keys.push_back(e.key);
    return keys;
}
