// The set of names matched without regard to case: the same matches as lower-casing both
// sides with lower1252 first, on every character of the code page and some outside it.
#include "conflicts/NoCaseNames.h"
#include "platform/Text1252.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace {

TEST(NoCaseNames, MatchesAsLowerCasedCopiesWould)
{
    std::vector<QString> names;
    for (int byte = 0; byte < 256; ++byte)
        names.push_back(QStringLiteral("x") + QChar(platform::unicodeOf1252(static_cast<unsigned char>(byte))));
    // Outside the code page: Ā and ā, Cyrillic А and а are left as they are.
    for (char16_t c : {u'\u0100', u'\u0101', u'\u0410', u'\u0430'})
        names.push_back(QStringLiteral("x") + QChar(c));
    names.push_back(QStringLiteral("X"));
    names.push_back(QString());

    int matches = 0;
    for (const QString& held : names) {
        conflicts::NoCaseNames set;
        set.insert(held);
        for (const QString& asked : names) {
            const bool expected = platform::lower1252(held) == platform::lower1252(asked);
            ASSERT_EQ(set.contains(asked), expected) << held.toStdString() << " / " << asked.toStdString();
            matches += expected;
        }
    }
    // Each name matches itself; the 26 letters of ASCII, the 30 capitals of the code page's
    // upper half and Š, Œ, Ž, Ÿ each match one more name both ways.
    EXPECT_EQ(matches, static_cast<int>(names.size()) + 2 * (26 + 30 + 4));
}

TEST(NoCaseNames, HoldsEachNameOnceWhateverItsCase)
{
    const QStringList names{"ARM_GUN", "arm_gun", "Arm_Gun", "arm_gun2", ""};
    conflicts::NoCaseNames set;
    for (const QString& name : names)
        set.insert(name);
    EXPECT_EQ(set.size(), 3);
    EXPECT_TRUE(set.contains(QStringLiteral("aRM_gUN")));
    EXPECT_TRUE(set.contains(QString()));
    EXPECT_FALSE(set.contains(QStringLiteral("arm_gu")));
}

} // namespace
