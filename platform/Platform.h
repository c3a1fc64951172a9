#pragma once

// Thin layers over what Linux lacks compared with the original platform:
// each header here is one narrow interface with one real implementation.
