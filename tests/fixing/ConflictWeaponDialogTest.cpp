/*
 * Tests ConflictWeaponDialog and UnitsUsingWeaponText. The fixture's fill() writes two Weapons
 * records into the dialog's labels, putting record b on side 1 and record a on side 2. Callbacks
 * queued with modal.thenDo run one per modal window, in queue order, while that window is open.
 * Tests check what was shown, GenericForm's text, what launcher recorded, sounds and messages.
 */
#include "support/FixingTestBase.h"

#include "GameFolderBuilder.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>

using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

using namespace fixing_tests;

class ConflictWeaponDialogTest : public FixingTest {
protected:
    // Fills the labels as the weapon list's click does: side 1 = record b, side 2 = record a.
    ConflictWeaponDialog* fill(int b, int a)
    {
        ConflictWeaponDialog* d = ConflictWeaponDialog::instance();
        // Each side's frame title is the weapon's Section; the ID goes into Label5 or Label6 as
        // decimal text.
        d->Frame1()->setTitle(Weapons[b].Section);
        d->Label1()->setText(Weapons[b].SourceUFO);
        d->Label3()->setText(Weapons[b].Name);
        d->Label5()->setText(QString::number(Weapons[b].ID));
        d->Label7()->setText(Weapons[b].FileName);
        d->Frame2()->setTitle(Weapons[a].Section);
        d->Label2()->setText(Weapons[a].SourceUFO);
        d->Label4()->setText(Weapons[a].Name);
        d->Label6()->setText(QString::number(Weapons[a].ID));
        d->Label8()->setText(Weapons[a].FileName);
        return d;
    }
};

TEST_F(ConflictWeaponDialogTest, DesignState)
{
    // Checks the dialog as built: both frame titles still read "TDFname" until fill() runs.
    ConflictWeaponDialog* d = ConflictWeaponDialog::instance();
    EXPECT_EQ(d->windowTitle(), "Weapon Conflict Information");
    testing_platform::expectTexts(d, {{"Frame1", "TDFname"},
                                      {"Frame2", "TDFname"},
                                      {"Command1", "&Change this weapon ID so it does not conflict any longer"},
                                      {"Command3", "&Display a list of units using this weapon"},
                                      {"Command2", "C&hange this weapon ID so it does not conflict any longer"},
                                      {"Command4", "D&isplay a list of units using this weapon"}});
    EXPECT_EQ(headingsIn(d->Frame1()).join(" | ").toStdString(),
              "HPI Filename | Weapon Name | Weapon ID | Internal Filename | Actions");
    // Both weapons are shown alike, and nothing is hidden.
    EXPECT_EQ(sideDifferences(d->Frame1(), d->Frame2()).join("; ").toStdString(), "");
    // Unlike the unit dialog, this one keeps no hidden record numbers, so no control may be
    // hidden.
    EXPECT_EQ(testing_platform::hiddenControls(d).join(' ').toStdString(), "");
    // As it opens, the user reaches every button by Tab and by its access key.
    QStringList keyboardFaults{"not shown"};
    modal.thenDo([&](QWidget* w) { keyboardFaults = testing_platform::keyboardFaults(w); });
    d->showModally();
    EXPECT_EQ(keyboardFaults.join("; ").toStdString(), "");
}

TEST_F(ConflictWeaponDialogTest, ActivationShowsBothSidesAsFilled)
{
    const int a = addWeapon(QStringLiteral("LASER"), 5, QStringLiteral("first.ufo"));
    // Both weapons take ID 5, the conflict the dialog shows.
    const int b = addWeapon(QStringLiteral("Rocket"), 5, QStringLiteral("second.ufo"));
    ConflictWeaponDialog* d = fill(b, a);
    d->showModally();
    EXPECT_EQ(modal.shownNames(), QStringList{"ConflictWeaponDialog"});
    EXPECT_EQ(modal.shown()[0].title, "Weapon Conflict Information");
    EXPECT_EQ(d->Frame1()->title(), "Rocket");
    EXPECT_EQ(d->Label1()->text(), "second.ufo");
    EXPECT_EQ(d->Label5()->text(), "5");
    EXPECT_EQ(d->Frame2()->title(), "LASER");
    // Side 2 is record a, so Label8 holds LASER's file name.
    EXPECT_EQ(d->Label8()->text(), "LASER.tdf");
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ConflictWeaponDialogTest, UnitsUsingAWeaponAreListedOncePerUse)
{
    const int u1 = addUnit(QStringLiteral("armone"), 1);
    const int u2 = addUnit(QStringLiteral("armtwo"), 2);
    const int u3 = addUnit(QStringLiteral("armthree"), 3);
    // The matching ignores case: "laser", "Laser" and "LASER" all match the query "LaSeR".
    Units[u1].Weapon2 = QStringLiteral("laser");
    Units[u1].ExplodeAs = QStringLiteral("LASER");
    Units[u2].Weapon1 = QStringLiteral("Laser");
    Units[u2].Weapon3 = QStringLiteral("Laser");
    Units[u2].SelfDestructAs = QStringLiteral("laser");
    // Only the whole name matches, so "laser2" is left out.
    Units[u3].Weapon1 = QStringLiteral("laser2"); // a longer name is another weapon

    // Gives one CRLF-ended line per use, by unit in record order. Within a unit the order is
    // Weapon 1 to 3, then ExplodeAs ("Unit Explosion"), then SelfDestructAs ("Self Destruct
    // Explosion"). For example, u2 gives three lines.
    EXPECT_EQ(UnitsUsingWeaponText(QStringLiteral("LaSeR")),
              "ARM armone name (armone description) - Weapon 2\r\n"
              "ARM armone name (armone description) - Unit Explosion\r\n"
              "ARM armtwo name (armtwo description) - Weapon 1\r\n"
              "ARM armtwo name (armtwo description) - Weapon 3\r\n"
              "ARM armtwo name (armtwo description) - Self Destruct Explosion\r\n");
    EXPECT_EQ(UnitsUsingWeaponText(QStringLiteral("nobody")), "");
    // Units with empty weapon slots do not use a weapon without a name.
    EXPECT_EQ(UnitsUsingWeaponText(QString()), "");
}

TEST_F(ConflictWeaponDialogTest, ListButtonsShowTheUsersOfTheirSide)
{
    const int a = addWeapon(QStringLiteral("LASER"), 5);
    const int b = addWeapon(QStringLiteral("ROCKET"), 5);
    const int u = addUnit(QStringLiteral("armone"), 1);
    // Only ROCKET, record b and so side 1, has a user; LASER on side 2 has none.
    Units[u].Weapon1 = QStringLiteral("rocket");
    ConflictWeaponDialog* d = fill(b, a);

    QStringList texts;
    auto readText = [&](QWidget*) { texts << GenericForm::instance()->text(); };
    // Each click opens GenericForm modally, which takes the next queued callback, so texts[0]
    // lists side 1's users and texts[1] side 2's.
    modal.thenDo([&](QWidget*) {
        d->Command3()->click();
        d->Command4()->click();
    });
    modal.thenDo(readText);
    modal.thenDo(readText);
    d->showModally();
    // A weapon nobody uses gives an empty text rather than a message.
    EXPECT_EQ(texts, (QStringList{"ARM armone name (armone description) - Weapon 1\r\n", ""}));
    EXPECT_EQ(sound.names(), (QStringList{"button.wav", "button.wav"}));
}

TEST_F(ConflictWeaponDialogTest, ViewPicturesOpenTheWeaponFileAndTheArchive)
{
    fixtures::GameFolderBuilder(gameFolder())
        .archive("wpn.ufo", {fixtures::ArchiveEntry::dir("weapons"),
                             fixtures::ArchiveEntry::file("weapons\\LASER.tdf", "[LASER]\r\n")});
    const auto viewer = gameFolder() / "viewer";
    fixtures::writeFile(viewer, "#!/bin/sh\n");
    HPIViewPath = QString::fromStdString(viewer.string());
    const int a = addWeapon(QStringLiteral("ROCKET"), 5, QStringLiteral("other.ufo"));
    const int b = addWeapon(QStringLiteral("LASER"), 5, QStringLiteral("wpn.ufo"));
    // Side 1 is LASER in wpn.ufo; side 2 is ROCKET in other.ufo.
    ConflictWeaponDialog* d = fill(b, a);
    modal.thenDo([&](QWidget*) {
        QTest::mouseClick(d->Image1(), Qt::LeftButton); // side 1's weapon file
        QTest::mouseClick(d->Image4(), Qt::LeftButton); // side 2's archive
    });
    d->showModally();
    ASSERT_EQ(launcher.documents.size(), 1);
    EXPECT_TRUE(launcher.documents[0].endsWith("LASER.tdf")) << launcher.documents[0].toStdString();
    ASSERT_EQ(launcher.programs.size(), 1u);
    // The viewer gets side 2's archive name joined to TADir, not side 1's.
    EXPECT_EQ(launcher.programs[0].arguments, QStringList{TADir + "other.ufo"});
}

TEST_F(ConflictWeaponDialogTest, AutomaticModeClosesTheWindowWithoutAQuestion)
{
    const int a = addWeapon(QStringLiteral("LASER"), 5);
    const int b = addWeapon(QStringLiteral("ROCKET"), 5);
    // In automatic mode the dialog closes itself without asking the user.
    AutoFixing = 1;
    fill(b, a)->showModally();
    // Sends the pending deferred deletes, so that isLoaded() reports the closed dialog as gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ConflictWeaponDialog::isLoaded());
    EXPECT_TRUE(dialogs.messages().empty());
}

} // namespace
