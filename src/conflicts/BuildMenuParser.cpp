#include "conflicts/BuildMenuParser.h"

#include "conflicts/BuildMenuLocator.h"
#include "platform/LineReader.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

namespace conflicts {

BuildMenuFileValues ParseBuildMenuFile(std::string_view bytes,
                                       const std::function<bool(const std::string&)>& unitExists, ParseNotes* notes)
{
    BuildMenuFileValues file;
    platform::LineReader firstLine(bytes);
    std::string_view archive;
    // A file without even a first line gives no archive name and no entries.
    if (!firstLine.next(archive))
        return file;
    file.SourceUFO = std::string(archive);

    BuildMenuLocator locator(bytes, 1, notes);
    BuildMenuBlock block;
    while (locator.next(block)) {
        BuildMenuEntry entry;
        entry.MenuEntry = block.ordinal;
        for (const BuildMenuStatement& s : block.statements) {
            const std::string value = platform::lower1252(locator.value(s));
            switch (s.key) {
            case BuildMenuKey::UnitMenu:
                // A UNITMENU naming no loaded unit rejects the entry and leaves its UnitMenu
                // empty.
                if (unitExists(value))
                    entry.UnitMenu = value;
                else
                    entry.rejected = true;
                break;
            case BuildMenuKey::Menu:
                if (value.empty())
                    entry.rejected = true;
                else
                    entry.Menu = platform::encode1252(platform::generalForm(platform::numericPrefix(value)));
                break;
            case BuildMenuKey::Button:
                if (value.empty()) {
                    entry.rejected = true;
                } else {
                    bool clamped = false;
                    // numericPrefix takes the leading number, which is rounded: 3.6 becomes 4.
                    // Anything past 255 is clamped and noted with its line.
                    entry.Button =
                        static_cast<std::uint8_t>(clampRounded(platform::numericPrefix(value), 0, 255, &clamped));
                    if (clamped && notes)
                        notes->add(s.token.line, "button out of range, clamped to " + std::to_string(entry.Button));
                }
                break;
            case BuildMenuKey::UnitName:
                if (value.empty())
                    entry.rejected = true;
                else
                    entry.UnitName = value;
                break;
            }
        }
        file.entries.push_back(std::move(entry));
    }
    return file;
}

} // namespace conflicts
