#pragma once

#include "records/Types.h"

#include <wx/string.h>

// Versions are (major << 24) | (minor << 8) | patch.
constexpr u32 MakeVersion(u32 major, u32 minor, u32 patch)
{
    return (major << 24) | (minor << 8) | patch;
}

constexpr u32 ClientVersion = MakeVersion(0, 97, 1);
constexpr u32 LogonProtocolVersion = MakeVersion(1, 3, 0);
constexpr u32 RelayProtocolVersion = MakeVersion(1, 5, 0);
constexpr u32 UploadProtocolVersion = MakeVersion(1, 6, 1);

static_assert(ClientVersion == 0x00006101 && LogonProtocolVersion == 0x01000300 &&
              RelayProtocolVersion == 0x01000500 && UploadProtocolVersion == 0x01000601);

// A peer's version is accepted when only the patch byte differs.
constexpr bool IsVersionAccepted(u32 received, u32 expected)
{
    return (received & 0xFFFFFF00) == (expected & 0xFFFFFF00);
}

// "%d.%02d.%02d": 0x00006101 is "0.97.01".
wxString VersionToText(u32 version);
