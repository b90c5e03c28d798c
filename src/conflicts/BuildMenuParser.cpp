#include "conflicts/BuildMenuParser.h"

#include "conflicts/BuildMenuLocator.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

namespace conflicts {

BuildMenuFileValues ParseBuildMenuLines(const std::vector<std::string>& lines,
                                        const std::function<bool(const std::string&)>& unitExists, ParseNotes* notes)
{
    BuildMenuFileValues file;
    if (lines.empty())
        return file;
    file.SourceUFO = lines[0];

    const BuildMenuLocator locator(lines, 1);
    const auto& kinds = locator.kinds();
    for (const BuildMenuBlock& block : locator.blocks()) {
        BuildMenuEntry entry;
        entry.MenuEntry = block.ordinal;
        for (const BuildMenuStatement& s : locator.statements(lines, block, notes)) {
            const std::string value = platform::lower1252(statementValue(lines, s));
            switch (s.key) {
            case BuildMenuKey::UnitMenu:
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
                    entry.Button =
                        static_cast<std::uint8_t>(clampRounded(platform::numericPrefix(value), 0, 255, &clamped));
                    if (clamped && notes)
                        notes->add(s.line, "button out of range, clamped to " + std::to_string(entry.Button));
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
    const std::size_t firstHeader = locator.blocks().empty() ? lines.size() : locator.blocks().front().headerLine;
    for (std::size_t i = 1; notes && i < firstHeader; ++i) {
        if (kinds[i] == BuildMenuLineKind::Key && lines[i].find('=') != std::string::npos) {
            notes->add(i, "key line before the first entry, skipped");
            break;
        }
    }
    return file;
}

} // namespace conflicts
