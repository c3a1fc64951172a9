#pragma once

#include <chrono>
#include <functional>

// Runs the toolkit's event loop (pending events, timers, sockets) until the
// condition holds or the time is up; true when it holds.
bool RunEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Delivers the events already queued, without waiting for more.
void DeliverPendingEvents();
