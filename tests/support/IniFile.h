#pragma once

#include <map>
#include <optional>
#include <string>

// Every key of an ini file as "/Group/Key" -> value, as the toolkit reads it
// (quotes removed, no expansion); none when there is no file.
std::optional<std::map<std::string, std::string>> ReadIniEntries(const std::string& path);
