#pragma once

#include <string>
#include <vector>

// One IRC line as a peer reads it (RFC 1459 syntax): an optional ":" prefix,
// the command, middle parameters and an optional trailing one after " :".
// Parsed here on its own, not with the client's code, so that a line the
// client gets wrong shows up.
struct IrcLine
{
    std::string raw;
    std::string prefix;
    std::string nick; // the prefix up to "!"
    std::string command; // as sent
    std::vector<std::string> params; // the trailing one last
    bool trailing = false;           // the last parameter came after " :"

    static IrcLine Parse(const std::string& line);
    // Empty beyond the last.
    std::string Param(size_t index) const;
    // The last parameter, or empty.
    std::string Last() const { return params.empty() ? std::string() : params.back(); }
};

// Moves every whole line (ended by LF; a CR before it is dropped) out of the
// front of pending.
std::vector<std::string> TakeIrcLines(std::string& pending);
