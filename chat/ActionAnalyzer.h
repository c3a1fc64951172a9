#pragma once

// The action analyser of one ClientConnection, which owns it. It reads and
// edits every time slot the connection replays; until that walk exists a
// connection holds none.
class ActionAnalyzer
{};
