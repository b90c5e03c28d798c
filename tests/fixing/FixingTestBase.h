#pragma once
// Base of the conflict dialog tests: the GUI test base plus records, build pictures and
// a look at what a picture control shows.

#include "support/GuiTestBase.h"
#include "support/Records.h"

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

#include <span>

namespace fixing_tests {

inline const QColor Red(255, 0, 0);
inline const QColor Green(0, 255, 0);
inline const QColor Blue(0, 0, 255);
inline const QColor Grey(192, 192, 192);

// One control of a window's design: where it sits, its caption, whether it is hidden.
struct DesignRow {
    const char* parent;  // the frame it sits in (see ParentBy); nullptr: the window
    const char* name;
    const char* caption; // frame title, button caption or label text; nullptr: not checked
    bool hidden = false;
};

// How a row names its frame: by the frame's title or by its design name.
enum class ParentBy { Title, Name };

inline void expectDesign(const QWidget* window, std::span<const DesignRow> rows, ParentBy parentBy)
{
    for (const DesignRow& row : rows) {
        SCOPED_TRACE(row.name);
        const QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_TRUE(w);
        if (!row.parent) {
            EXPECT_EQ(w->parentWidget(), window);
        } else if (parentBy == ParentBy::Name) {
            EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        } else {
            auto* frame = qobject_cast<const QGroupBox*>(w->parentWidget());
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->title(), QString::fromLatin1(row.parent));
        }
        if (row.caption) {
            const QString caption = QString::fromLatin1(row.caption);
            if (auto* f = qobject_cast<const QGroupBox*>(w))
                EXPECT_EQ(f->title(), caption);
            else if (auto* b = qobject_cast<const QPushButton*>(w))
                EXPECT_EQ(b->text(), caption);
            else if (auto* l = qobject_cast<const QLabel*>(w))
                EXPECT_EQ(l->text(), caption);
            else
                ADD_FAILURE() << "no caption to check";
        }
        EXPECT_EQ(w->isHidden(), row.hidden);
    }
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
        ConflictUnitDialog::unload();
        ConflictWeaponDialog::unload();
        ConflictBuildDialog::unload();
        GenericForm::unload();
        ErrorDialog::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void setPictures(bool on) { Preferences::instance()->Nicepics()->setChecked(on); }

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
    return "[MENUENTRY" + std::to_string(n) + "]\r\n{\r\n\tUNITMENU=" + builder + ";\r\n\tMENU=" +
           std::to_string(menu) + ";\r\n\tBUTTON=" + std::to_string(button) + ";\r\n\tUNITNAME=" + unit +
           ";\r\n}\r\n";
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
