// Writes the small seed archives of the fuzz corpus into the folder given.
//   hpi_make_seeds <source>/tests/hpi/corpus
#include "hpi/hpi.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Writes the bytes unchanged in binary mode, replacing any file already under that name.
void write(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong argument count exits with 2; a failed pack exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    // The source files are made in a scratch folder under the system temp directory, which is
    // removed once every seed is packed.
    const std::filesystem::path src = std::filesystem::temp_directory_path() / "hpi-seeds-src";
    std::filesystem::create_directories(src);
    std::string text;
    // The check comes before each append, so text ends past 600 bytes: ten 38-byte sections (i 0
    // to 9) and then 39-byte ones give 575 bytes after i 14, and i 15 brings it to 614, so 16
    // sections.
    for (int i = 0; text.size() < 600; ++i)
        text += "[UNITINFO]\r\n{\r\n\tUnitName=ARMCOM" + std::to_string(i) + ";\r\n}\r\n";
    write(src / "unit.fbi", text);
    write(src / "one", "x");
    write(src / "empty", "");
    write(src / "zeros", std::string(65536 + 300, '\0')); // two chunks, compresses well

    struct Seed {
        const char* name;
        hpi::Method method;
        std::uint8_t key;
        bool scramble;
        bool large;
    };
    const Seed seeds[] = {
        {"stored.hpi", hpi::Method::Stored, 0, false, false},
        {"lz77.hpi", hpi::Method::Lz77, 0, false, false},
        {"zlib.hpi", hpi::Method::Zlib, 0, false, false},
        {"zlib-two-chunks.hpi", hpi::Method::Zlib, 0, false, true},
        {"lz77-key-scrambled.hpi", hpi::Method::Lz77, 0x5A, true, false},
        {"zlib-key.hpi", hpi::Method::Zlib, 0x81, false, false},
        {"zlib-scrambled.hpi", hpi::Method::Zlib, 0, true, false},
        {"stored-key.hpi", hpi::Method::Stored, 0x33, false, false},
    };
    // Every seed holds the same three files and one folder; only a seed marked large adds the
    // two-chunk file of zeros.
    for (const Seed& s : seeds) {
        hpi::Writer w;
        w.addFile("units\\ARMCOM.fbi", (src / "unit.fbi").string());
        w.addFile("units\\sub\\one.txt", (src / "one").string());
        w.addFile("empty.txt", (src / "empty").string());
        w.addFolder("download");
        if (s.large)
            w.addFile("anims\\zeros.bin", (src / "zeros").string());
        // The first failure prints the library's message and returns before the later seeds are
        // written.
        const hpi::Result r = w.pack((outDir / s.name).string(), s.method, {1, s.key, s.scramble});
        if (!r) {
            std::fprintf(stderr, "%s\n", r.message().c_str());
            return 1;
        }
    }
    std::filesystem::remove_all(src);
    return 0;
}
