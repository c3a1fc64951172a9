/*
 * Holds the chat commands and their aliases in two maps and runs what a user typed.
 * RegisterCommands fills both from one table and has to run before any lookup can succeed.
 * ResolveCommand then turns a word into a command entry, and RunResolvedCommand calls its handler
 * or answers with an error. The handlers defined here list the commands, list the aliases and show
 * help, the last by going through the same two steps with showHelp set.
 */
#include "chat/CommandRegistry.h"

#include "chat/FilterCommands.h"
#include "chat/IrcCommands.h"
#include "chat/PlaybackCommands.h"
#include "lanhost/ClientConnection.h"

#include <initializer_list>

namespace {

// A local static is built on first use, so the map exists whenever it is asked for, whatever the
// order in which other static objects are set up.
CommandMap& Commands()
{
    static CommandMap table;
    return table;
}

AliasMap& Aliases()
{
    static AliasMap table;
    return table;
}

// One row of the command table: its name, handler and aliases, entered in
// the order of the rows. A command's row joins once its handler exists.
struct CommandRow
{
    // Written in lower case without the slash, the form to which DispatchChat and CmdHelp bring a
    // typed word before looking it up.
    const char* name;
    CommandHandler handler;
    std::initializer_list<const char*> aliases;
};

const CommandRow kCommandRows[] = {
    {"cmdlist", CmdCmdList, {}},
    {"help", CmdHelp, {"h", "?"}},
    {"alias", CmdAlias, {"a"}},
    {"start", CmdStart, {"s", "st"}},
    {"faster", CmdFaster, {}},
    {"slower", CmdSlower, {}},
    {"speed", CmdSpeed, {"sp"}},
    {"sync", CmdSync, {"sy"}},
    {"setsync", CmdSetSync, {"ss"}},
    {"shift", CmdShift, {"sh"}},
    {"time", CmdTime, {"t"}},
    {"chat", CmdChat, {}},
    {"ping", CmdPing, {}},
    {"set", CmdSet, {}},
    {"players", CmdPlayers, {"pl"}},
    {"ircinit", CmdIrcInit, {"irc"}},
    {"shut", CmdShut, {}},
    {"join", CmdJoin, {"j"}},
    {"part", CmdPart, {"p"}},
    {"me", CmdMe, {}},
};

// The pieces after a heading line, perLine of them joined to a line; the
// last line holds the rest and is left out when nothing remains.
void SendGrouped(ClientConnection& connection, const wxString& heading, const std::vector<wxString>& pieces,
                 size_t perLine)
{
    connection.SendSystemMessage(heading);
    wxString line;
    size_t onLine = 0;
    for (const wxString& piece : pieces) {
        line += piece;
        // The 20 command rows at 7 to a line go out as lines of 7, 7 and 6.
        if (++onLine == perLine) {
            connection.SendSystemMessage(line);
            line.clear();
            onLine = 0;
        }
    }
    if (onLine > 0)
        connection.SendSystemMessage(line);
}

} // namespace

const CommandMap& GetCommandMap()
{
    return Commands();
}

const AliasMap& GetAliasMap()
{
    return Aliases();
}

void RegisterCommands()
{
    // Makes a repeated call do nothing; otherwise every row would be added again.
    if (!Commands().IsEmpty())
        return;
    for (const CommandRow& row : kCommandRows) {
        Commands().Add(row.name, row.handler);
        // An alias has to name the command itself: ResolveCommand follows one alias and does not
        // look the result up as another.
        for (const char* alias : row.aliases)
            Aliases().Add(alias, row.name);
    }
}

ResolvedCommand ResolveCommand(const wxString& name)
{
    ResolvedCommand resolved;
    resolved.name = name;
    // Aliases are tried first, so an alias spelled like a command would hide that command. For
    // "st" the result has alias "st" and name "start"; for "start" the alias stays empty.
    if (const wxString* command = Aliases().Find(name)) {
        resolved.alias = name;
        resolved.name = *command;
    }
    // Stays null for an unknown name, which RunResolvedCommand reports to the user.
    resolved.entry = Commands().Find(resolved.name);
    return resolved;
}

void RunResolvedCommand(ClientConnection& connection, const ResolvedCommand& command, const wxString& args,
                        bool showHelp)
{
    // Two different failures: a null entry means that no command has the name, while an entry
    // holding an empty handler means that the command is listed but cannot be called.
    if (!command.entry)
        connection.SendSystemMessage("\"" + command.name + "\" is not a valid command");
    else if (!*command.entry)
        connection.SendSystemMessage("\"" + command.name + "\" is a broken command");
    else
        (*command.entry)(connection, args, showHelp);
}

void CmdCmdList(ClientConnection& connection, wxString, bool showHelp)
{
    if (showHelp) {
        connection.SendSystemMessage("Usage: /cmdlist");
        connection.SendSystemMessage("Lists all commands");
        return;
    }
    std::vector<wxString> pieces;
    for (const auto& [name, handler] : Commands().Entries())
        pieces.push_back(" [" + name + "]");
    SendGrouped(connection, "commands :", pieces, 7);
}

void CmdHelp(ClientConnection& connection, wxString args, bool showHelp)
{
    // "/help help" comes back here with showHelp set and no arguments, and this return ends it
    // after one round.
    if (showHelp || args.empty()) {
        connection.SendSystemMessage("Usage: /help <command> ");
        connection.SendSystemMessage("use /cmdlist for a list of all commands");
        return;
    }
    // A leading "/" stays in the name, so "/help /start" names no command.
    wxString name = args.Lower();
    // Everything after "/help" counts as one name, inner blanks included, so "/help start now"
    // looks for "start now".
    name.Trim(false).Trim(true);
    ResolvedCommand command = ResolveCommand(name);
    if (!command.alias.empty())
        connection.SendSystemMessage("\"" + command.alias + "\" is an alias for \"" + command.name + "\"");
    // With showHelp set a handler is asked for its usage text instead of its action, so the
    // arguments can be empty.
    RunResolvedCommand(connection, command, wxString(), true);
}

void CmdAlias(ClientConnection& connection, wxString, bool showHelp)
{
    if (showHelp) {
        connection.SendSystemMessage("Usage: /alias");
        connection.SendSystemMessage("Lists all aliases");
        return;
    }
    std::vector<wxString> pieces;
    for (const auto& [alias, command] : Aliases().Entries())
        pieces.push_back(" /" + alias + " = /" + command + ",");
    // Three to a line, fewer than in the command list, because each piece holds both the alias and
    // its command.
    SendGrouped(connection, "Aliases :", pieces, 3);
}
