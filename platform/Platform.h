#pragma once

// Thin layers over what Linux lacks for this client (sockets, the Wine
// registry, the desktop's credential store): each header here is one narrow
// interface with one real implementation.
