#pragma once

#include <cstdint>

// A port that nothing is bound to at the moment of the call, for a
// program the test starts: tests running at the same time then never meet
// on a fixed port. Never the same port twice in one test process. Zero when
// the system gives none.
uint16_t FreeUdpPort();
uint16_t FreeTcpPort();
