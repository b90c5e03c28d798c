#pragma once
// Base of the conflict dialog tests: the GUI test base plus records, build pictures, a
// look at what a picture control shows, and the likeness of a dialog's two sides.

#include "support/GuiTestBase.h"
#include "support/Records.h"
#include "support/WindowChecks.h"

#include "fixing/ConflictBuildDialog.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/ConflictWeaponDialog.h"
#include "gamedata/GameData.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/Preferences.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

namespace fixing_tests {

inline const QColor Red(255, 0, 0);
inline const QColor Green(0, 255, 0);
inline const QColor Blue(0, 0, 255);
inline const QColor Grey(192, 192, 192);

// The titles of the frames directly inside a frame, in order: the headings under which a
// window shows its values.
inline QStringList headingsIn(const QWidget* frame)
{
    QStringList titles;
    for (const QGroupBox* f : frame->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        titles << f->title();
    return titles;
}

// What sets the two sides of a conflict dialog apart besides the records they show: the
// controls inside each side, taken in order, must be of one kind, sit under frames of the
// same titles, be shown or hidden alike and, for frames and buttons, read the same but for
// their access keys. One text per difference.
inline QStringList sideDifferences(QWidget* side1, QWidget* side2)
{
    auto inside = [](QWidget* side) {
        QList<QWidget*> controls;
        for (QWidget* w : testing_platform::controlsOf(side->window()))
            if (w != side && side->isAncestorOf(w))
                controls << w;
        return controls;
    };
    auto headings = [](const QWidget* w, const QWidget* side) {
        QStringList titles;
        for (const QWidget* p = w->parentWidget(); p && p != side; p = p->parentWidget())
            if (auto* frame = qobject_cast<const QGroupBox*>(p))
                titles.prepend(frame->title());
        return titles.join(QLatin1Char('/'));
    };
    const QList<QWidget*> one = inside(side1);
    const QList<QWidget*> two = inside(side2);
    QStringList differences;
    if (one.size() != two.size())
        differences << QStringLiteral("%1 controls against %2").arg(one.size()).arg(two.size());
    for (qsizetype i = 0; i < std::min(one.size(), two.size()); ++i) {
        const QWidget* a = one[i];
        const QWidget* b = two[i];
        const QString pair = a->objectName() + QLatin1Char('/') + b->objectName();
        if (qstrcmp(a->metaObject()->className(), b->metaObject()->className()) != 0)
            differences << pair + QStringLiteral(": kinds differ");
        if (headings(a, side1) != headings(b, side2))
            differences << pair + QStringLiteral(": under ") + headings(a, side1) + QStringLiteral(" and ") +
                               headings(b, side2);
        if (a->isHidden() != b->isHidden())
            differences << pair + QStringLiteral(": one hidden");
        using testing_platform::captionOf;
        using testing_platform::withoutAccessKey;
        const bool captioned = qobject_cast<const QGroupBox*>(a) || qobject_cast<const QPushButton*>(a);
        if (captioned && withoutAccessKey(captionOf(a)) != withoutAccessKey(captionOf(b)))
            differences << pair + QStringLiteral(": \"") + captionOf(a) + QStringLiteral("\" and \"") + captionOf(b) +
                               QLatin1Char('"');
    }
    return differences;
}

class FixingTest : public testing_platform::GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        unloadDialogs();
        setPictures(true);
    }
    void TearDown() override
    {
        unloadDialogs();
        GuiTestBase::TearDown();
    }

    static void unloadDialogs()
    {
        fixing::ConflictUnitDialog::unload();
        fixing::ConflictWeaponDialog::unload();
        fixing::ConflictBuildDialog::unload();
        windows::GenericForm::unload();
        windows::ErrorDialog::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void setPictures(bool on) { windows::Preferences::instance()->Nicepics()->setChecked(on); }

    // A one-colour build picture of the unit in the work folder.
    void writePicture(const QString& unitName, const QColor& colour) const
    {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(colour);
        const auto path = workFolder() / "BMPICS" / (unitName.toStdString() + "_01.bmp");
        ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "BMP"));
    }

    // The colour in the middle of what a picture control shows; invalid when it shows
    // nothing.
    static QColor shown(const QLabel* picture)
    {
        const QPixmap p = picture->pixmap();
        if (p.isNull())
            return QColor();
        const QImage image = p.toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

} // namespace fixing_tests

namespace fixing_tests {

// The lines of a list box, first to last.
inline QStringList linesOf(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The record numbers the lines of a list box carry, first to last.
inline QList<int> recordsOf(const QListWidget* list)
{
    QList<int> data;
    for (int i = 0; i < list->count(); ++i)
        data << list->item(i)->data(Qt::UserRole).toInt();
    return data;
}

} // namespace fixing_tests

// ---- build-menu fixes: game files and archive entries ----------------------------------------

#include "hpi/hpi.h"

#include <optional>
#include <string>

namespace fixing_tests {

// A unit file of an add-on, with its weapon when it has one.
inline std::string menuUnitFile(const std::string& unitName, int number, const std::string& weapon = {})
{
    return "[UNITINFO]\r\n{\r\n\tUnitName=" + unitName + ";\r\n\tSide=ARM;\r\n\tName=" + unitName +
           " name;\r\n\tDescription=Builds or is built;\r\n\tUnitNumber=" + std::to_string(number) + ";\r\n" +
           (weapon.empty() ? std::string() : "\tWeapon1=" + weapon + ";\r\n") + "}\r\n";
}

// One [MENUENTRYn] block as add-ons write it.
inline std::string menuEntryBlock(int n, const std::string& builder, int menu, int button, const std::string& unit)
{
    return "[MENUENTRY" + std::to_string(n) + "]\r\n{\r\n\tUNITMENU=" + builder +
           ";\r\n\tMENU=" + std::to_string(menu) + ";\r\n\tBUTTON=" + std::to_string(button) +
           ";\r\n\tUNITNAME=" + unit + ";\r\n}\r\n";
}

// One entry of an archive as the archive library reads it; nothing when it has none.
inline std::optional<std::string> archiveEntry(const std::filesystem::path& archive, const std::string& path)
{
    hpi::Reader reader;
    if (!reader.open(archive.string()).ok())
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!reader.extract(path, bytes).ok())
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

} // namespace fixing_tests
