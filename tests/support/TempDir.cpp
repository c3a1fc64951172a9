#include "tests/support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

TempDir::TempDir()
{
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 16; ++i) {
        std::filesystem::path candidate = base / ("zvk-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            mPath = candidate;
            return;
        }
    }
    throw std::runtime_error("TempDir: cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

std::string TempDir::File(const std::string& name) const
{
    const std::u8string utf8 =
        (mPath / std::filesystem::path(std::u8string(name.begin(), name.end()))).u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string TempDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    const std::string path = File(name);
    std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("TempDir: cannot write " + path);
    return path;
}

std::vector<std::string> TempDir::List() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath)) {
        const std::u8string utf8 = entry.path().filename().u8string();
        names.emplace_back(utf8.begin(), utf8.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
