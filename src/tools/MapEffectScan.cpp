/*
 * Collects the weapons that the work folder's maps fire by themselves into gamedata::MapEffects,
 * after the built-in names. MeteorWeaponName picks the name out of one line. ScanMapEffects first
 * clears every entry past the built-in ones. It then reads each .ota file of the maps folder line
 * by line and adds each new lower-case name until designCapacity is reached. It reports progress
 * after each file, whether or not the file could be read.
 */
#include "tools/MapEffectScan.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "platform/LineReader.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"

namespace tools {

namespace {

// MapEffects 1 to 8 are the game's own names.
constexpr int BuiltInEffects = 8;

} // namespace

// For "MeteorWeapon=FIRE;", begin is just past "=" and the value stops before ";", giving "FIRE".
// A line with no "=" starts at 0, so the value is the whole line up to its first ";".
std::optional<std::string> MeteorWeaponName(std::string_view line)
{
    if (platform::lower1252(line).find("meteorweapon") == std::string::npos)
        return std::nullopt;
    const std::size_t equals = line.find('=');
    const std::size_t begin = equals == std::string_view::npos ? 0 : equals + 1;
    const std::size_t semicolon = line.find(';', begin);
    const std::string_view value =
        line.substr(begin, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - begin);
    // "meteorweapon=;" or a line ending right after "=" yields an empty value and so no name.
    if (value.empty())
        return std::nullopt;
    return std::string(value);
}

int ScanMapEffects(const std::function<void(int filesRead)>& afterFile)
{
    // A later scan writes its names anew.
    const int usable = gamedata::MapEffects.designCapacity;
    // Entries are cleared up to capacity() but filled only up to designCapacity, so names left
    // past the usable range by an earlier scan are wiped as well.
    for (int k = BuiltInEffects + 1; k <= gamedata::MapEffects.capacity(); ++k)
        gamedata::MapEffects[k].clear();
    // Counting starts after the built-in names, so the duplicate test below also covers them and a
    // map naming a built-in effect adds nothing.
    int count = BuiltInEffects;

    const QString maps =
        platform::resolvePath(platform::withoutTrailingSeparator(gamedata::TempDir), QStringLiteral("maps"));
    int filesRead = 0;
    for (const QString& name : platform::listFolder(maps, QStringLiteral("*.ota"))) {
        QByteArray bytes;
        if (platform::readFileBytes(maps + QLatin1Char('/') + name, bytes)) {
            platform::LineReader reader(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            std::string_view line;
            while (reader.next(line)) {
                const std::optional<std::string> found = MeteorWeaponName(line);
                if (!found)
                    continue;
                const QString effect = platform::lower1252(platform::decode1252(*found));
                bool known = false;
                for (int k = 1; k <= count && !known; ++k)
                    known = gamedata::MapEffects[k] == effect;
                if (known)
                    continue;
                // With count at designCapacity, each further new name is logged and skipped rather
                // than ending the scan, so every name that does not fit gets its own log line.
                if (count >= usable) {
                    windows::DebugLog(QStringLiteral("map effect ") + effect + QStringLiteral(" of ") + name +
                                      QStringLiteral(" skipped: MapEffects is full"));
                    continue;
                }
                gamedata::MapEffects[++count] = effect;
            }
        } else {
            windows::DebugLog(QStringLiteral("map file ") + name + QStringLiteral(" could not be read"));
        }
        // Unreadable files count too, so the last afterFile call reports every listed file.
        ++filesRead;
        if (afterFile)
            afterFile(filesRead);
    }
    return count;
}

} // namespace tools
