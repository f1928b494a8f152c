// asset_packer --output <file> --key-hex <32 digits> --iv-hex <32 digits> <folder>=<entry prefix>...
// Writes the encrypted asset archive. The build calls it with its own settings; see
// cmake/AssetArchive.cmake.

#include "tools/asset_packer/asset_packer.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>

namespace {

int usage()
{
    std::cerr << "usage: asset_packer --output <file> --key-hex <hex> --iv-hex <hex> <folder>=<prefix>...\n";
    return 2;
}

void writeAtomically(const std::filesystem::path& output, const std::vector<std::uint8_t>& bytes)
{
    if (output.has_parent_path())
        std::filesystem::create_directories(output.parent_path());
    // The bytes go to a neighbour file first, such as assets.bin.tmp for assets.bin, in the same
    // folder so that the rename replaces the output in one step. When writing fails, an earlier
    // output stays as it was.
    std::filesystem::path temporary = output;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw asset_packer::PackError("Cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, output);
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path output;
    std::string keyHex;
    std::string ivHex;
    // Filled from arguments cut at their first equals sign: a=b=c gives the folder a and the
    // prefix b=c, and a= gives an empty prefix.
    std::vector<asset_packer::Source> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option in last place has no value; it then fails the option tests below, is not taken
        // for a folder because of its leading dash, and ends in usage().
        const bool hasValue = i + 1 < argc;
        if (argument == "--output" && hasValue)
            output = argv[++i];
        else if (argument == "--key-hex" && hasValue)
            keyHex = argv[++i];
        else if (argument == "--iv-hex" && hasValue)
            ivHex = argv[++i];
        else if (const auto equals = argument.find('='); equals != std::string::npos && !argument.starts_with("-"))
            sources.push_back({argument.substr(0, equals), argument.substr(equals + 1)});
        else
            return usage();
    }
    if (output.empty() || keyHex.empty() || ivHex.empty() || sources.empty())
        return usage();

    // ZIP time stamps are local times: fix the zone so that every machine writes the same bytes.
    setenv("TZ", "UTC", 1);
    // Must run before the archive is built: it makes the C library take up the TZ value just set.
    tzset();

    try {
        // Both texts are checked before a folder is read or the output touched, so a bad digit
        // leaves no trace on disk.
        const asset_bundler::ArchiveKey key{asset_packer::bytesFromHex(keyHex), asset_packer::bytesFromHex(ivHex)};
        const auto files = asset_packer::collectFiles(sources);
        writeAtomically(output, asset_packer::buildArchive(files, key));
        std::cout << "asset_packer: " << files.size() << " files into " << output.string() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "asset_packer: " << error.what() << "\n";
        return 1;
    }
}
