#pragma once

#include "records/Types.h"

#include <list>
#include <memory>
#include <vector>

class ClientConnection;

// The connections of Warcraft III clients in the order they came, each under
// the identity of its socket; the list owns them. The Games page keeps one for
// the clients that have not joined yet, each host one for its attached ones.
class ClientConnectionList
{
public:
    ClientConnectionList();
    ~ClientConnectionList();
    ClientConnectionList(const ClientConnectionList&) = delete;
    ClientConnectionList& operator=(const ClientConnectionList&) = delete;

    // None for a key the list does not hold.
    ClientConnection* Find(u32 key) const;
    void Append(u32 key, std::unique_ptr<ClientConnection> connection);
    // Takes the connection out without deleting it; none when not held.
    std::unique_ptr<ClientConnection> Release(u32 key);
    // Removes and deletes it; false when not held.
    bool Delete(u32 key);
    void Clear();

    bool IsEmpty() const { return mEntries.empty(); }
    size_t GetCount() const { return mEntries.size(); }
    // The keys in list order, for a walk that may delete what it visits.
    std::vector<u32> Keys() const;

private:
    struct Entry
    {
        u32 key;
        std::unique_ptr<ClientConnection> connection;
    };
    std::list<Entry> mEntries;
};
