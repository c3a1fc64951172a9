#pragma once

// The IRC bridge of one ClientConnection, which owns it; made by /ircinit.
class IrcClient
{};
