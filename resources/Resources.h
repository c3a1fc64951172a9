#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

// The program's own images and pages, compiled into the binary. A resource is
// found by its name and its kind ("ICON", "BITMAP", "PNG", "TEXT").
namespace Resources {

using Bytes = std::span<const unsigned char>;
using Lookup = std::function<Bytes(std::string_view name, std::string_view kind)>;

// The bytes of a resource; empty when there is none. Goes through the look-up
// that SetLookup installed, else FindBuiltIn.
Bytes Find(std::string_view name, std::string_view kind);

// The resources compiled into this binary.
Bytes FindBuiltIn(std::string_view name, std::string_view kind);

// Replaces the look-up behind Find (tests); an empty function restores the
// built-in one.
void SetLookup(Lookup lookup);

// One entry of the generated table.
struct BuiltIn
{
    const char* name;
    const char* kind;
    const unsigned char* data;
    size_t size;
};

} // namespace Resources
