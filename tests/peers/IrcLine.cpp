/*
 * Cuts a received byte stream into lines and splits each line into prefix, command and parameters;
 * text after the last LF stays in the caller's buffer until the rest arrives.
 */
#include "tests/peers/IrcLine.h"

IrcLine IrcLine::Parse(const std::string& line)
{
    IrcLine out;
    out.raw = line;
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < line.size() && line[at] == ' ')
            at++;
    };
    auto word = [&] {
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        std::string w = line.substr(at, end - at);
        at = end;
        return w;
    };
    // ":bob!u@h PRIVMSG #c :hi all" gives prefix "bob!u@h", nick "bob", command "PRIVMSG" and
    // params "#c" and "hi all". Without a "!" the nick is the whole prefix.
    if (!line.empty() && line[0] == ':') {
        at = 1;
        out.prefix = word();
        out.nick = out.prefix.substr(0, out.prefix.find('!'));
    }
    skipBlanks();
    out.command = word();
    while (true) {
        skipBlanks();
        if (at >= line.size())
            break;
        if (line[at] == ':') {
            out.params.push_back(line.substr(at + 1));
            out.trailing = true;
            break;
        }
        out.params.push_back(word());
    }
    return out;
}

std::string IrcLine::Param(size_t index) const
{
    return index < params.size() ? params[index] : std::string();
}

std::vector<std::string> TakeIrcLines(std::string& pending)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = pending.find('\n', start);
        if (end == std::string::npos)
            break;
        // For "A\r\nB" end is 2 and stop is 1, so "A" is taken and "B" stays pending. The end >
        // start test keeps an empty first line from reading before the buffer.
        size_t stop = end > start && pending[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(pending.substr(start, stop - start));
        start = end + 1;
    }
    pending.erase(0, start);
    return lines;
}
