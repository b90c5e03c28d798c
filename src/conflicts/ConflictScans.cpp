#include "conflicts/ConflictScans.h"

#include "conflicts/CheckPhases.h"
#include "conflicts/NoCaseNames.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"
#include "windows/MainWindowLink.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <future>
#include <iterator>
#include <optional>
#include <vector>

namespace conflicts {

namespace {

ScanCounts s_counts;

void showLines(ConflictKind kind, const QList<windows::ConflictLine>& lines)
{
    if (windows::MainWindowLink* main = windows::mainWindowLink())
        main->showConflictLines(kind, lines);
}

// What the last scan of the unit numbers paired, for a rescan of a few records: the records
// that may pair, by the key of their number and in record order, and the pairs in their
// order (by B). Made at the first rescan after a scan, from the tables the scan left.
struct UnitPairing {
    QHash<std::uint32_t, std::vector<int>> groups;
    std::vector<gamedata::ConflictPair> pairs;
};
std::optional<UnitPairing> s_unitPairing;

// The partner of every record that a search over all ordered pairs (outer record first,
// then every inner record) would pair: within a group of eligible records with one key,
// the first pairs with the second, the third with the fourth, and so on. partner[r] is 0
// for a record left alone.
template <typename Key, typename Eligible, typename KeyOf>
std::vector<int> partnersOf(int count, Eligible eligible, KeyOf keyOf)
{
    std::vector<int> partner(static_cast<std::size_t>(count) + 1, 0);
    QHash<Key, int> waiting;
    waiting.reserve(count);
    for (int r = 1; r <= count; ++r) {
        if (!eligible(r))
            continue;
        const Key key = keyOf(r);
        const auto found = waiting.find(key);
        if (found == waiting.end()) {
            waiting.insert(key, r);
        } else {
            partner[static_cast<std::size_t>(r)] = found.value();
            partner[static_cast<std::size_t>(found.value())] = r;
            waiting.erase(found);
        }
    }
    return partner;
}

int partnerOf(const std::vector<int>& partner, int r) { return partner[static_cast<std::size_t>(r)]; }

// Runs part(p, first, last) over the records 1 to count in parts of at least a thousand side
// by side, part p taking the records first to last: the calling thread would otherwise spend
// as long on such a pass as on the rest of the scan.
constexpr int recordsPerPart = 1024;

template <typename Part> void inParts(int count, const Part& part)
{
    conflicts::checkInParts(count, recordsPerPart, [&](int p, int first, int end) { part(p, first + 1, end); });
}

// The lines of pairs 1 to count, less the pairs marked in leftOut (when given), made in parts
// and joined in order.
template <typename Table>
QList<windows::ConflictLine> pairLines(ConflictKind kind, const Table& pairs, int count,
                                       const std::vector<bool>& leftOut = {})
{
    std::vector<QList<windows::ConflictLine>> made(
        static_cast<std::size_t>(conflicts::checkPartsFor(count, recordsPerPart)));
    inParts(count, [&](int p, int first, int last) {
        QList<windows::ConflictLine>& lines = made[static_cast<std::size_t>(p)];
        lines.reserve(last - first + 1);
        for (int k = first; k <= last; ++k)
            if (leftOut.empty() || !leftOut[static_cast<std::size_t>(k)])
                lines.append({ConflictListLine(kind, pairs[k]), k});
    });
    if (made.size() == 1)
        return std::move(made.front());
    QList<windows::ConflictLine> lines;
    lines.reserve(count);
    for (QList<windows::ConflictLine>& part : made)
        std::move(part.begin(), part.end(), std::back_inserter(lines));
    return lines;
}

// A unit number as a group key: 0 and -0 are one number; NaN equals nothing.
std::uint32_t unitNumberKey(float number) { return number == 0.0f ? 0u : std::bit_cast<std::uint32_t>(number); }

struct PositionKey {
    QString unitMenu;
    QString menu;
    int button = 0;
    bool operator==(const PositionKey&) const = default;
};

size_t qHash(const PositionKey& key, size_t seed = 0) { return qHashMulti(seed, key.unitMenu, key.menu, key.button); }

// The weapon-ID search: pairs from 1, both records marked.
int pairWeapons()
{
    const std::vector<int> partner = partnersOf<std::int16_t>(
        gamedata::NumberOfWeapons,
        [](int r) { return gamedata::Weapons[r].ID != 0 && gamedata::Weapons[r].Conflict != 1; },
        [](int r) { return gamedata::Weapons[r].ID; });
    int count = 0;
    for (int a = 1; a <= gamedata::NumberOfWeapons; ++a) {
        const int b = partnerOf(partner, a);
        if (b <= a)
            continue;
        gamedata::Weapons[a].Conflict = 1;
        gamedata::Weapons[b].Conflict = 1;
        gamedata::WeaponConflicts.slot(++count) = gamedata::ConflictPair{a, b};
    }
    return count;
}

// A weapon as the merge of weapons shipped twice compares it: its ID, then its section and
// name as one text (where the one ends and the other begins does not count). It refers to
// the record's text.
struct MergeKey {
    std::int16_t id = 0;
    QStringView section;
    QStringView name;

    qsizetype size() const { return section.size() + name.size(); }
    QChar at(qsizetype i) const { return i < section.size() ? section[i] : name[i - section.size()]; }
    bool operator==(const MergeKey& other) const
    {
        if (id != other.id || size() != other.size())
            return false;
        for (qsizetype i = 0; i < size(); ++i)
            if (at(i) != other.at(i))
                return false;
        return true;
    }
};

size_t qHash(const MergeKey& key, size_t seed = 0)
{
    // FNV-1a over the ID and the characters of both parts.
    std::uint64_t h = (14695981039346656037ull ^ seed ^ static_cast<std::uint16_t>(key.id)) * 1099511628211ull;
    for (QStringView part : {key.section, key.name})
        for (const QChar c : part) {
            h ^= c.unicode();
            h *= 1099511628211ull;
        }
    return static_cast<size_t>(h ^ (h >> 32));
}

MergeKey mergeKeyOf(const gamedata::WeaponRecord& w) { return MergeKey{w.ID, w.Section, w.Name}; }

// A key with its hash made once, so that a table's probes compare the hashes and the text
// only where they agree.
template <typename Key> struct Hashed {
    size_t hash = 0;
    Key key;
    bool operator==(const Hashed& other) const { return hash == other.hash && key == other.key; }
};
template <typename Key> size_t qHash(const Hashed<Key>& hashed, size_t) { return hashed.hash; }

// The key of every record 1 to count with its hash, made side by side.
template <typename KeyOf> auto hashedKeys(int count, const KeyOf& keyOf)
{
    using Key = decltype(keyOf(1));
    std::vector<Hashed<Key>> keys(static_cast<std::size_t>(count) + 1);
    const size_t seed = QHashSeed::globalSeed();
    inParts(count, [&](int, int first, int last) {
        for (int r = first; r <= last; ++r) {
            const Key key = keyOf(r);
            keys[static_cast<std::size_t>(r)] = Hashed<Key>{qHash(key, seed), key};
        }
    });
    return keys;
}

// Merges weapons shipped twice. A paired record removes every other record with its ID
// and the same section-and-name text, until none is left; what stays of such a group is
// its first paired record, whichever removal came first. True when Weapons got shorter.
bool removeDuplicateWeapons()
{
    const auto keys = hashedKeys(gamedata::NumberOfWeapons, [](int r) { return mergeKeyOf(gamedata::Weapons[r]); });
    QHash<Hashed<MergeKey>, int> keeper;
    for (int r = 1; r <= gamedata::NumberOfWeapons; ++r) {
        if (gamedata::Weapons[r].Conflict == 1) {
            const Hashed<MergeKey>& key = keys[static_cast<std::size_t>(r)];
            if (!keeper.contains(key))
                keeper.insert(key, r);
        }
    }
    if (keeper.isEmpty())
        return false;
    // Every record's fate is settled before one moves: the keys refer to the records' text.
    std::vector<bool> removed(static_cast<std::size_t>(gamedata::NumberOfWeapons) + 1, false);
    bool any = false;
    for (int r = 1; r <= gamedata::NumberOfWeapons; ++r) {
        const auto found = keeper.constFind(keys[static_cast<std::size_t>(r)]);
        if (found != keeper.constEnd() && found.value() != r)
            removed[static_cast<std::size_t>(r)] = any = true;
    }
    if (!any)
        return false;
    int kept = 0;
    for (int r = 1; r <= gamedata::NumberOfWeapons; ++r) {
        if (removed[static_cast<std::size_t>(r)])
            continue;
        if (++kept != r)
            gamedata::Weapons[kept] = gamedata::Weapons[r];
    }
    for (int r = kept + 1; r <= gamedata::NumberOfWeapons; ++r)
        gamedata::Weapons[r] = gamedata::WeaponRecord{};
    gamedata::NumberOfWeapons = kept;
    return true;
}

// The pairs (of 1 to count) with a weapon no unit uses, to be left out of List2, and
// whether any marked weapon is one no unit uses (then noticelabel shows).
struct OrphanPairs {
    std::vector<bool> hidden; // by pair number
    bool notice = false;
};

OrphanPairs orphanPairs(int count, const UsedWeapons& used)
{
    OrphanPairs orphans;
    std::vector<bool>& hidden = orphans.hidden;
    hidden.assign(static_cast<std::size_t>(count) + 1, false);
    std::vector<int> pairOf(static_cast<std::size_t>(gamedata::NumberOfWeapons) + 1, 0);
    for (int k = 1; k <= count; ++k) {
        const gamedata::ConflictPair& pair = gamedata::WeaponConflicts[k];
        for (int r : {pair.A, pair.B})
            if (r >= 1 && r <= gamedata::NumberOfWeapons && pairOf[static_cast<std::size_t>(r)] == 0)
                pairOf[static_cast<std::size_t>(r)] = k;
    }
    // Looked up side by side: each section's text lies elsewhere in memory. Bytes, not bits:
    // the parts write at once.
    std::vector<char> orphan(static_cast<std::size_t>(gamedata::NumberOfWeapons) + 1, 0);
    inParts(gamedata::NumberOfWeapons, [&](int, int first, int last) {
        for (int k = first; k <= last; ++k)
            orphan[static_cast<std::size_t>(k)] =
                gamedata::Weapons[k].Conflict == 1 && !used(gamedata::Weapons[k].Section);
    });
    for (int k = 1; k <= gamedata::NumberOfWeapons; ++k) {
        if (!orphan[static_cast<std::size_t>(k)])
            continue;
        orphans.notice = true;
        if (const int pair = pairOf[static_cast<std::size_t>(k)])
            hidden[static_cast<std::size_t>(pair)] = true;
    }
    return orphans;
}

} // namespace

UsedWeapons::UsedWeapons()
{
    m_byUnits.reserve(2 * qsizetype(gamedata::NumberOfUnits));
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u) {
        const gamedata::UnitRecord& unit = gamedata::Units[u];
        for (const QString* name : {&unit.Weapon1, &unit.Weapon2, &unit.Weapon3, &unit.ExplodeAs, &unit.SelfDestructAs})
            m_byUnits.insert(*name);
    }
    // Searched whole, its empty entries included.
    for (int k = 1; k <= gamedata::MapEffects.capacity(); ++k)
        m_byMaps.insert(gamedata::MapEffects[k]);
}

QString noConflictsLine() { return QStringLiteral("No conflicts found."); }

QString ConflictListLine(ConflictKind kind, const gamedata::ConflictPair& pair)
{
    switch (kind) {
    case ConflictKind::Units: {
        const gamedata::UnitRecord& a = gamedata::Units[pair.A];
        const gamedata::UnitRecord& b = gamedata::Units[pair.B];
        return b.Side + QLatin1Char(' ') + b.Name + QLatin1String(" & ") + a.Side + QLatin1Char(' ') + a.Name;
    }
    case ConflictKind::Weapons: {
        const gamedata::WeaponRecord& a = gamedata::Weapons[pair.A];
        const gamedata::WeaponRecord& b = gamedata::Weapons[pair.B];
        return b.Section + QLatin1String(" & ") + a.Section + QLatin1String(" (") + QString::number(a.ID) +
               QLatin1Char(')');
    }
    case ConflictKind::BuildMenus: {
        const gamedata::BuildMenuRecord& a = gamedata::BuildMenus[pair.A];
        const gamedata::BuildMenuRecord& b = gamedata::BuildMenus[pair.B];
        return a.UnitMenu + QLatin1String(": Menu ") + a.Menu + QLatin1String(" Button ") + QString::number(a.Button) +
               QLatin1Char('(') + a.UnitName + QLatin1String(" & ") + b.UnitName + QLatin1Char(')');
    }
    }
    return {};
}

void ShowNoConflicts(ConflictKind kind) { showLines(kind, {{noConflictsLine(), 0}}); }

const ScanCounts& scanCounts() { return s_counts; }
void resetScanCounts() { s_counts = {}; }

int ScanUnitConflicts()
{
    s_unitPairing.reset();
    const std::vector<int> partner = partnersOf<std::uint32_t>(
        gamedata::NumberOfUnits,
        [](int r) { return gamedata::Units[r].Conflict != 1 && !std::isnan(gamedata::Units[r].UnitNumber); },
        [](int r) { return unitNumberKey(gamedata::Units[r].UnitNumber); });
    int count = 0;
    for (int j = 1; j <= gamedata::NumberOfUnits; ++j) {
        const int i = partnerOf(partner, j);
        if (i <= j)
            continue;
        gamedata::Units[i].Conflict = 1;
        gamedata::Units[j].Conflict = 1;
        gamedata::UnitConflicts.slot(++count) = gamedata::ConflictPair{i, j};
    }
    if (count > 0)
        showLines(ConflictKind::Units, pairLines(ConflictKind::Units, gamedata::UnitConflicts, count));
    s_counts.units = count;
    return count;
}

namespace {

bool mayPair(float number) { return !std::isnan(number); }

// The pairs a group of records (in record order) gives: the first with the second, the third
// with the fourth, and so on; A the later record.
void pairsOfGroup(const std::vector<int>& members, std::vector<gamedata::ConflictPair>& into)
{
    for (std::size_t m = 0; m + 1 < members.size(); m += 2)
        into.push_back(gamedata::ConflictPair{members[m + 1], members[m]});
}

// The pairing the last scan left, with the records changed since at their numbers then.
UnitPairing unitPairingBefore(const std::vector<ChangedUnit>& changed)
{
    UnitPairing pairing;
    QHash<int, float> before;
    for (const ChangedUnit& c : changed)
        before.insert(c.record, c.numberBefore);
    for (int r = 1; r <= gamedata::NumberOfUnits; ++r) {
        const auto was = before.constFind(r);
        const float number = was != before.constEnd() ? *was : gamedata::Units[r].UnitNumber;
        if (mayPair(number))
            pairing.groups[unitNumberKey(number)].push_back(r);
    }
    const int count = s_counts.units;
    pairing.pairs.reserve(std::size_t(count));
    for (int k = 1; k <= count; ++k)
        pairing.pairs.push_back(gamedata::UnitConflicts[k]);
    return pairing;
}

} // namespace

int RescanUnitConflicts(const std::vector<ChangedUnit>& changed)
{
    if (!s_unitPairing)
        s_unitPairing = unitPairingBefore(changed);
    UnitPairing& pairing = *s_unitPairing;
    const int countBefore = int(pairing.pairs.size());

    // The groups the changed records left or joined, as they were.
    std::vector<std::pair<std::uint32_t, std::vector<int>>> affected;
    const auto noteGroup = [&](std::uint32_t key) {
        for (const auto& group : affected)
            if (group.first == key)
                return;
        affected.emplace_back(key, pairing.groups.value(key));
    };
    for (const ChangedUnit& c : changed) {
        if (mayPair(c.numberBefore))
            noteGroup(unitNumberKey(c.numberBefore));
        if (mayPair(gamedata::Units[c.record].UnitNumber))
            noteGroup(unitNumberKey(gamedata::Units[c.record].UnitNumber));
    }
    for (const ChangedUnit& c : changed) {
        if (mayPair(c.numberBefore)) {
            const auto group = pairing.groups.find(unitNumberKey(c.numberBefore));
            if (group != pairing.groups.end()) {
                std::vector<int>& members = *group;
                members.erase(std::remove(members.begin(), members.end(), c.record), members.end());
                if (members.empty())
                    pairing.groups.erase(group);
            }
        }
        if (const float now = gamedata::Units[c.record].UnitNumber; mayPair(now)) {
            std::vector<int>& members = pairing.groups[unitNumberKey(now)];
            members.insert(std::lower_bound(members.begin(), members.end(), c.record), c.record);
        }
    }

    // The pairs of those groups, before and now.
    std::vector<gamedata::ConflictPair> gone, made;
    for (const auto& [key, before] : affected) {
        pairsOfGroup(before, gone);
        pairsOfGroup(pairing.groups.value(key), made);
    }
    // Taken out and put in where a scan would number them (by B), and so in List1.
    const auto byB = [](const gamedata::ConflictPair& a, const gamedata::ConflictPair& b) { return a.B < b.B; };
    QList<windows::ConflictLineChange> changes;
    std::size_t from = pairing.pairs.size();
    for (const gamedata::ConflictPair& p : gone) {
        const auto at = std::lower_bound(pairing.pairs.begin(), pairing.pairs.end(), p, byB);
        if (at == pairing.pairs.end() || at->A != p.A || at->B != p.B)
            continue;
        const auto place = std::size_t(at - pairing.pairs.begin());
        from = std::min(from, place);
        pairing.pairs.erase(at);
        changes.append({int(place), false, {}});
        for (int r : {p.A, p.B})
            gamedata::Units[r].Conflict = 0;
    }
    for (const gamedata::ConflictPair& p : made) {
        const auto at = std::lower_bound(pairing.pairs.begin(), pairing.pairs.end(), p, byB);
        const auto place = std::size_t(at - pairing.pairs.begin());
        from = std::min(from, place);
        pairing.pairs.insert(at, p);
        changes.append({int(place), true, {ConflictListLine(ConflictKind::Units, p), int(place) + 1}});
        for (int r : {p.A, p.B})
            gamedata::Units[r].Conflict = 1;
    }

    const int count = int(pairing.pairs.size());
    for (int k = int(from); k < count; ++k)
        gamedata::UnitConflicts.slot(k + 1) = pairing.pairs[std::size_t(k)];
    for (int k = count + 1; k <= countBefore; ++k)
        gamedata::UnitConflicts[k] = gamedata::ConflictPair{};
    s_counts.units = count;

    // The list as a scan leaves it, no line selected; before the first pair, and after the
    // last, it holds the line of none.
    if (count == 0 || countBefore == 0) {
        if (count == 0)
            ShowNoConflicts(ConflictKind::Units);
        else
            showLines(ConflictKind::Units, pairLines(ConflictKind::Units, gamedata::UnitConflicts, count));
    } else if (windows::MainWindowLink* main = windows::mainWindowLink()) {
        main->changeConflictLines(ConflictKind::Units, changes, int(from));
    }
    return count;
}

int ScanWeaponConflicts(bool hideOrphans, std::future<UsedWeapons> usedAhead)
{
    // The names the units and the map effects use, which the pairing leaves alone, are
    // gathered on a thread of the check while the weapons are paired, unless they come
    // gathered already.
    if (hideOrphans && !usedAhead.valid() && conflicts::checkThreadsFor(2) > 1)
        usedAhead = std::async(std::launch::async, [] { return UsedWeapons(); });
    int count = 0;
    bool listReset = false;
    for (;;) {
        windows::DebugLog(QStringLiteral("scan 4 wep conf."));
        count = pairWeapons();
        windows::DebugLog(QStringLiteral("removing duplicates"));
        if (!removeDuplicateWeapons())
            break;
        for (int r = 1; r <= gamedata::NumberOfWeapons; ++r)
            gamedata::Weapons[r].Conflict = 0;
        listReset = true;
    }
    if (count > 0) {
        OrphanPairs orphans;
        if (hideOrphans)
            orphans = orphanPairs(count, usedAhead.valid() ? usedAhead.get() : UsedWeapons());
        const QList<windows::ConflictLine> lines =
            pairLines(ConflictKind::Weapons, gamedata::WeaponConflicts, count, orphans.hidden);
        if (lines.isEmpty())
            ShowNoConflicts(ConflictKind::Weapons);
        else
            showLines(ConflictKind::Weapons, lines);
        if (orphans.notice)
            if (windows::MainWindowLink* main = windows::mainWindowLink())
                main->showHiddenPairsNotice();
    } else if (listReset) {
        ShowNoConflicts(ConflictKind::Weapons);
    }
    s_counts.weapons = count;
    return count;
}

int ScanNameClashes()
{
    gamedata::TdfNameClashes.reset();
    // The keys refer to the sections, which stay as they are here.
    const auto sections =
        hashedKeys(gamedata::NumberOfWeapons, [](int r) { return QStringView(gamedata::Weapons[r].Section); });
    QHash<Hashed<QStringView>, int> holders;
    holders.reserve(gamedata::NumberOfWeapons);
    for (int r = 1; r <= gamedata::NumberOfWeapons; ++r)
        ++holders[sections[static_cast<std::size_t>(r)]];
    int entries = 0;
    for (int a = 1; a <= gamedata::NumberOfWeapons; ++a) {
        // Past the design capacity the table grows: every clash stays listed.
        for (int others = holders.value(sections[static_cast<std::size_t>(a)]) - 1; others > 0; --others)
            gamedata::TdfNameClashes.slot(++entries) = a;
    }
    if (entries > 0) {
        gamedata::TdfNameClashes.slot(entries + 1) = 0;
        if (windows::MainWindowLink* main = windows::mainWindowLink())
            main->showNameClashNotice();
    }
    return entries;
}

int ScanBuildMenuConflicts()
{
    windows::DebugLog(QStringLiteral("scanning for bm conf."));
    // Entries that gave no position (menu 0, button 0) never pair.
    std::vector<bool> placed(static_cast<std::size_t>(gamedata::NumberOfBM) + 1, false);
    for (int r = 1; r <= gamedata::NumberOfBM; ++r)
        placed[static_cast<std::size_t>(r)] =
            gamedata::BuildMenus[r].Button != 0 || platform::numericPrefix(gamedata::BuildMenus[r].Menu) != 0;
    const std::vector<int> partner = partnersOf<PositionKey>(
        gamedata::NumberOfBM,
        [&](int r) { return gamedata::BuildMenus[r].Conflict != 1 && placed[static_cast<std::size_t>(r)]; },
        [](int r) {
            const gamedata::BuildMenuRecord& e = gamedata::BuildMenus[r];
            return PositionKey{e.UnitMenu, e.Menu, e.Button};
        });
    int count = 0;
    for (int a = 1; a <= gamedata::NumberOfBM; ++a) {
        const int b = partnerOf(partner, a);
        if (b <= a)
            continue;
        gamedata::BuildMenus[a].Conflict = 1;
        gamedata::BuildMenus[b].Conflict = 1;
        gamedata::BuildMenuConflicts.slot(++count) = gamedata::ConflictPair{a, b};
    }
    if (count > 0)
        showLines(ConflictKind::BuildMenus, pairLines(ConflictKind::BuildMenus, gamedata::BuildMenuConflicts, count));
    windows::DebugLog(QStringLiteral("cfheck = ") + QString::number(gamedata::NumberOfBM + 1));
    s_counts.buildMenus = count;
    return count;
}

} // namespace conflicts
