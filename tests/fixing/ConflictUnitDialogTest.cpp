/*
 * Tests ConflictUnitDialog, which shows two conflicting Units records side by side. The fixture's
 * fill() writes the dialog's labels from two records, and showModally() then shows it. Callbacks
 * queued with modal.thenDo run one per modal window, in queue order, while that window is open.
 * They click buttons and pictures or read what is shown. Each test then checks the recorded
 * effects: modal.shown, the pictures, GenericForm's text, launcher.programs and documents, sound
 * names and dialogs.messages. The globals Units, NumberOfUnits, HPIViewPath and AutoFixing must be
 * set before showModally(), because showing the dialog reads them.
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
using platform::Answer;

class ConflictUnitDialogTest : public FixingTest {
protected:
    // Fills the labels as the unit list's click does: side 1 = record b, side 2 = record a.
    ConflictUnitDialog* fill(int b, int a)
    {
        ConflictUnitDialog* d = ConflictUnitDialog::instance();
        const UnitRecord& u1 = Units[b];
        const UnitRecord& u2 = Units[a];
        // Label9 and Label10 carry the record numbers as decimal text, and the pictures and
        // weapons buttons follow them. For example, Label9 "3" makes side 1 show Units[3].
        d->Label9()->setText(QString::number(b));
        d->Label10()->setText(QString::number(a));
        d->Frame1()->setTitle(u1.Name);
        d->Label1()->setText(u1.Description);
        d->Label2()->setText(u1.Side);
        d->Label3()->setText(QString::number(u1.UnitNumber));
        d->Label7()->setText(u1.SourceUFO);
        d->Label11()->setText(u1.FileName);
        d->Frame2()->setTitle(u2.Name);
        d->Label4()->setText(u2.Description);
        d->Label5()->setText(u2.Side);
        d->Label6()->setText(QString::number(u2.UnitNumber));
        d->Label8()->setText(u2.SourceUFO);
        d->Label12()->setText(u2.FileName);
        return d;
    }
};

TEST_F(ConflictUnitDialogTest, DesignState)
{
    ConflictUnitDialog* d = ConflictUnitDialog::instance();
    // Checks the dialog as built, before any fill() has written its labels.
    EXPECT_EQ(d->windowTitle(), "Unit Conflict Information");
    testing_platform::expectTexts(d, {{"Frame1", "This unit"},
                                      {"Frame2", "This other unit"},
                                      {"Command1", "&Fix Conflict"},
                                      {"Command3", "&Weapons"},
                                      {"Command2", "F&ix Conflict"},
                                      {"Command4", "W&eapons"},
                                      {"Label9", "Hidden Field 01"},
                                      {"Label10", "Hidden Field 02"}});
    EXPECT_EQ(headingsIn(d->Frame1()).join(" | ").toStdString(),
              "Description | Side | Unit ID | HPI Filename | FBI Filename | Unit Picture | Actions");
    // Both units are shown alike; only the record numbers the fixes read are hidden.
    EXPECT_EQ(sideDifferences(d->Frame1(), d->Frame2()).join("; ").toStdString(), "");
    // Only the two record-number labels may be hidden; every other control of both sides is
    // visible.
    EXPECT_EQ(testing_platform::hiddenControls(d).join(' ').toStdString(), "Label10 Label9");
    // As it opens, the user reaches every button by Tab and by its access key.
    QStringList keyboardFaults{"not shown"};
    // Runs while the dialog is open, so the keyboard check sees it as the user does.
    modal.thenDo([&](QWidget* w) { keyboardFaults = testing_platform::keyboardFaults(w); });
    d->showModally();
    EXPECT_EQ(keyboardFaults.join("; ").toStdString(), "");
    // The sides' frames sit beside each other; the viewer pictures show something.
    EXPECT_LT(d->Frame1()->geometry().right(), d->Frame2()->geometry().left());
    // Image1 holds a pixmap even before any record is filled in.
    EXPECT_FALSE(d->Image1()->pixmap().isNull());
}

TEST_F(ConflictUnitDialogTest, ActivationShowsBothSidesAndTheirPictures)
{
    // The filler takes record 1, so a is 2 and b is 3; the hidden labels below read "3" and "2".
    addUnit(QStringLiteral("filler"), 1);
    const int a = addUnit(QStringLiteral("armone"), 5, QStringLiteral("first.ufo"));
    const int b = addUnit(QStringLiteral("armtwo"), 5, QStringLiteral("second.ufo"));
    writePicture(QStringLiteral("armone"), Red);
    writePicture(QStringLiteral("ARMTWO"), Green); // the picture's name case does not matter
    ConflictUnitDialog* d = fill(b, a);
    d->showModally();

    ASSERT_EQ(modal.shownNames(), QStringList{"ConflictUnitDialog"});
    EXPECT_EQ(modal.shown()[0].title, "Unit Conflict Information");
    // Frame1 shows record b (armtwo), because fill() puts its first argument on side 1.
    EXPECT_EQ(d->Frame1()->title(), "armtwo name");
    EXPECT_EQ(d->Label7()->text(), "second.ufo");
    EXPECT_EQ(d->Label11()->text(), "ARMTWO.FBI");
    EXPECT_EQ(d->Frame2()->title(), "armone name");
    EXPECT_EQ(d->Label8()->text(), "first.ufo");
    EXPECT_EQ(d->Label9()->text(), "3");
    EXPECT_EQ(d->Label10()->text(), "2");
    // Image5 belongs to side 1, so it shows armtwo's green picture although that picture's name
    // was written in capitals.
    EXPECT_EQ(shown(d->Image5()), Green); // side 1: record b
    EXPECT_EQ(shown(d->Image6()), Red);
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ConflictUnitDialogTest, PicturesFallBackToTheGreyBox)
{
    const int a = addUnit(QStringLiteral("armone"), 5);
    const int b = addUnit(QStringLiteral("armtwo"), 5);
    writePicture(QStringLiteral("armone"), Red);
    // A side without a picture is grey, the other still shows its own.
    ConflictUnitDialog* d = fill(b, a);
    d->showModally();
    // armtwo has no picture, so side 1 falls back to grey; side 2 still finds armone's red one.
    EXPECT_EQ(shown(d->Image5()), Grey);
    EXPECT_EQ(shown(d->Image6()), Red);

    // Pictures switched off: both grey.
    setPictures(false);
    // The same dialog is shown again, and this time it reads the pictures setting afresh.
    d->showModally();
    EXPECT_EQ(shown(d->Image5()), Grey);
    EXPECT_EQ(shown(d->Image6()), Grey);

    // Record numbers from before a reload that name no loaded unit: grey, no crash.
    setPictures(true);
    // Only record 1 (armone, red) is now valid. Label10's values lie past the count ("2",
    // "70000"), below the first record ("-1", "0") or far out, and each must give grey.
    NumberOfUnits = 1;
    for (const char* stale : {"2", "70000", "-1", "0"}) {
        SCOPED_TRACE(stale);
        d->Label9()->setText(QStringLiteral("1"));
        d->Label10()->setText(QString::fromLatin1(stale));
        d->showModally();
        EXPECT_EQ(shown(d->Image5()), Red);
        EXPECT_EQ(shown(d->Image6()), Grey);
    }
}

TEST_F(ConflictUnitDialogTest, WeaponsButtonsShowTheWeaponsOfTheirSide)
{
    const int a = addUnit(QStringLiteral("armone"), 5);
    const int b = addUnit(QStringLiteral("armtwo"), 5);
    // Record b fills slots 1 and 3 and its self-destruct; slot 2 and ExplodeAs stay empty and
    // print as "None".
    Units[b].Weapon1 = QStringLiteral("LASER");
    Units[b].Weapon3 = QStringLiteral("rocket");
    Units[b].SelfDestructAs = QStringLiteral("BIG_BOOM");
    Units[a].ExplodeAs = QStringLiteral("SMALL_BOOM"); // an explosion alone is no weapon
    ConflictUnitDialog* d = fill(b, a);

    QStringList texts;
    auto readText = [&](QWidget*) { texts << GenericForm::instance()->text(); };
    // This first callback runs while the unit dialog is open. Each click opens GenericForm
    // modally, which takes the next queued callback. So texts[0] is side 1 (record b) and texts[1]
    // is side 2 (record a).
    modal.thenDo([&](QWidget*) {
        d->Command3()->click();
        d->Command4()->click();
    });
    modal.thenDo(readText);
    modal.thenDo(readText);
    d->showModally();

    EXPECT_EQ(modal.shownNames(), (QStringList{"ConflictUnitDialog", "GenericForm", "GenericForm"}));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "Weapon 1: LASER\r\nWeapon 2: None\r\nWeapon 3: rocket\r\nExplode Weapon: None\r\n"
                        "Self Destruct Weapon: BIG_BOOM\r\n");
    // Record a has only ExplodeAs, and that alone is not counted as a weapon.
    EXPECT_EQ(texts[1], "This unit has no weapons");
    // Each weapons button plays button.wav once.
    EXPECT_EQ(sound.names(), (QStringList{"button.wav", "button.wav"}));
}

TEST_F(ConflictUnitDialogTest, WeaponsOfARecordNumberBeyondTheTableAreNone)
{
    addUnit(QStringLiteral("armone"), 5);
    Units[1].Weapon1 = QStringLiteral("LASER");
    // With one unit loaded, only index 1 names a record; 0, negative and larger indices all read
    // as having no weapons.
    for (int stale : {-1, 0, 2, 5000, 2000000000})
        EXPECT_EQ(UnitWeaponsText(stale), "This unit has no weapons") << stale;
    // The first 16 characters are "Weapon 1: LASER" and the CR of its line end.
    EXPECT_EQ(UnitWeaponsText(1).left(16), "Weapon 1: LASER\r");
}

TEST_F(ConflictUnitDialogTest, ViewPicturesOpenTheArchiveAndTheUnitFile)
{
    fixtures::GameFolderBuilder(gameFolder())
        .archive("Mine.ufo", {fixtures::ArchiveEntry::dir("units"),
                              fixtures::ArchiveEntry::file("units\\ARMONE.FBI", "[UNITINFO]\r\n")});
    const auto viewer = gameFolder() / "viewer";
    fixtures::writeFile(viewer, "#!/bin/sh\n");
    HPIViewPath = QString::fromStdString(viewer.string());
    const int a = addUnit(QStringLiteral("armone"), 5, QStringLiteral("Mine.ufo"));
    const int b = addUnit(QStringLiteral("armtwo"), 5, QStringLiteral("Mine.ufo"));
    // fill(a, b) puts armone on side 1, so Label7 and Label11 name Mine.ufo and ARMONE.FBI.
    ConflictUnitDialog* d = fill(a, b);

    modal.thenDo([&](QWidget*) {
        // Image1 starts the viewer program on side 1's archive; Image3 opens side 1's unit file as
        // a document.
        QTest::mouseClick(d->Image1(), Qt::LeftButton);
        QTest::mouseClick(d->Image3(), Qt::LeftButton);
    });
    d->showModally();

    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0].program, HPIViewPath);
    // The archive name from the label is joined to TADir.
    EXPECT_EQ(launcher.programs[0].arguments, QStringList{TADir + "Mine.ufo"});
    ASSERT_EQ(launcher.documents.size(), 1);
    EXPECT_TRUE(launcher.documents[0].endsWith("ARMONE.FBI")) << launcher.documents[0].toStdString();
    EXPECT_EQ(sound.names(), (QStringList{"button.wav", "button.wav"}));
}

TEST_F(ConflictUnitDialogTest, AnArchiveNameThatIsNoPlainNameIsNotOpened)
{
    const auto viewer = gameFolder() / "viewer";
    fixtures::writeFile(viewer, "#!/bin/sh\n");
    HPIViewPath = QString::fromStdString(viewer.string());
    ConflictUnitDialog* d = ConflictUnitDialog::instance();
    // A name with a path separator, either "../" or "/", makes the click open nothing.
    d->Label7()->setText(QStringLiteral("../outside.ufo"));
    d->Label8()->setText(QStringLiteral("sub/inner.ufo"));
    modal.thenDo([&](QWidget*) {
        QTest::mouseClick(d->Image1(), Qt::LeftButton);
        QTest::mouseClick(d->Image4(), Qt::LeftButton);
    });
    d->showModally();
    EXPECT_TRUE(launcher.programs.empty());
    EXPECT_TRUE(launcher.documents.empty());
    // Each refused click gives one message box, and the first one names the refused archive.
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_TRUE(dialogs.texts()[0].contains("../outside.ufo"));
}

TEST_F(ConflictUnitDialogTest, AutomaticModeClosesTheWindowWithoutAQuestion)
{
    const int a = addUnit(QStringLiteral("armone"), 5);
    const int b = addUnit(QStringLiteral("armtwo"), 5);
    // In automatic mode the dialog closes itself as it is shown, without asking the user.
    AutoFixing = 1;
    fill(b, a)->showModally();
    // Sends the pending deferred deletes, so that isLoaded() reports the closed dialog as gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ConflictUnitDialog::isLoaded());
    EXPECT_TRUE(dialogs.messages().empty());
}

} // namespace
