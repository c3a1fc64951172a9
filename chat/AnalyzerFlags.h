#pragma once

#include "records/Types.h"

// The bits of the /Analyzer setting AnalyzerFlags: which commentary the
// analyser gives and whether it adds pings (bit 0x01 has no effect).
namespace AnalyzerFlags {
enum : u32 {
    PlacePings = 0x02,
    HeroSkills = 0x04,
    Buildings = 0x08,
    Units = 0x10,
    Shopping = 0x20,
    Transfers = 0x40,
    Research = 0x80,
};
}

// The AnalyzerFlags bit that lets an action-name category be reported; 0 for
// the categories that are never reported.
u32 AnalyzerFlagOfCategory(u32 category);
