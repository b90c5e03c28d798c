// Every window of the program, as the user first sees it: no two controls answer to one
// access key, no two items of one of its menus or pop-up menus share one, no control
// reaches outside its parent, across its frame's border or over the text beside it, no
// caption is wider than its control, in the program's font, and no key (Tab, Shift+Tab, an
// access key, Enter) reaches a control that the window does not show.
#include "support/GuiTestBase.h"
#include "support/WindowChecks.h"

#include "archive/ReadHAPIData.h"
#include "buildmenus/BMAligner.h"
#include "buildmenus/FreeBuildIDs.h"
#include "buildmenus/ListOfUnits.h"
#include "buildmenus/MoveMenu.h"
#include "buildmenus/SelectBMUnit.h"
#include "conflicts/CheckConflicts.h"
#include "fixing/AutoFixer.h"
#include "fixing/BackupMan.h"
#include "fixing/ConflictBuildDialog.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/ConflictWeaponDialog.h"
#include "fixing/FixPipeline.h"
#include "fixing/FreeUnitIDs.h"
#include "fixing/FreeWepIDs.h"
#include "fixing/SelectNewMenu.h"
#include "mainwindow/About.h"
#include "mainwindow/DBugger.h"
#include "mainwindow/Splash.h"
#include "mainwindow/TAInfo.h"
#include "mainwindow/UnitNumberListing.h"
#include "mainwindow/WhatISVRNH.h"
#include "mainwindow/weblinks.h"
#include "tools/AdvHPITools.h"
#include "tools/OrphanChecker.h"
#include "tools/WeaponSelector.h"
#include "update/ActiveUpdateFrm.h"
#include "windows/Debugger.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"
#include "windows/WindowTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <functional>

using namespace archive;
using namespace buildmenus;
using namespace conflicts;
using namespace fixing;
using namespace mainwindow;
using namespace tools;
using namespace update;
using namespace windows;

namespace {

using testing_platform::accessKeyOf;
using testing_platform::captionOf;
using testing_platform::controlsOf;
using testing_platform::GuiTestBase;
using testing_platform::withoutAccessKey;

// A window of the program: how it is opened into the state the user first works in, and
// how it goes again.
struct Window {
    const char* name;
    std::function<QWidget*()> open;
    std::function<void()> unload;
};

template <typename W> Window shared(const char* name)
{
    return {name, [] { return static_cast<QWidget*>(W::instance()); }, [] { W::unload(); }};
}

std::vector<Window> everyWindow()
{
    return {
        {"MainForm", [] { return static_cast<QWidget*>(MainForm::instance()); }, [] {}},
        shared<Preferences>("Preferences"),
        shared<ErrorDialog>("ErrorDialog"),
        shared<GenericForm>("GenericForm"),
        shared<Debugger>("Debugger"),
        shared<ProgressOMeter>("ProgressOMeter"),
        shared<MiniMe>("MiniMe"),
        shared<AutoCheckProgress>("AutoCheckProgress"),
        shared<ReadHAPIData>("ReadHAPIData"),
        shared<CheckConflicts>("CheckConflicts"),
        shared<Splash>("Splash"),
        shared<About>("About"),
        shared<DBugger>("DBugger"),
        shared<TAInfo>("TAInfo"),
        shared<WhatISVRNH>("WhatISVRNH"),
        shared<weblinks>("weblinks"),
        shared<UnitNumberListing>("UnitNumberListing"),
        shared<ConflictUnitDialog>("ConflictUnitDialog"),
        shared<ConflictWeaponDialog>("ConflictWeaponDialog"),
        shared<ConflictBuildDialog>("ConflictBuildDialog"),
        shared<SelectNewMenu>("SelectNewMenu"),
        shared<ConflictResolved>("ConflictResolved"),
        shared<AutoFixer>("AutoFixer"),
        shared<BackupMan>("BackupMan"),
        shared<FreeUnitIDs>("FreeUnitIDs"),
        shared<FreeWepIDs>("FreeWepIDs"),
        shared<FreeBuildIDs>("FreeBuildIDs"),
        shared<SelectBMUnit>("SelectBMUnit"),
        // The editor grows to its working size at its first activation.
        {"MoveMenu",
         [] {
             MoveMenu::instance()->Form_Activate();
             return static_cast<QWidget*>(MoveMenu::instance());
         },
         [] { MoveMenu::unload(); }},
        shared<ListOfUnits>("ListOfUnits"),
        shared<BMAligner>("BMAligner"),
        shared<OrphanChecker>("OrphanChecker"),
        shared<WeaponSelector>("WeaponSelector"),
        shared<AdvHPITools>("AdvHPITools"),
        shared<ActiveUpdateFrm>("ActiveUpdateFrm"),
    };
}

// A caption that carries an access key: a button's, a frame's, or a label's that hands the
// focus on to a buddy.
QString keyedCaption(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->buddy() ? l->text() : QString();
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w))
        return captionOf(w);
    return {};
}

// "W: Frame3 Command7" for every key that more than one control (or menu) of the window
// answers to.
QStringList keyClashes(QWidget* window)
{
    QMap<QChar, QStringList> keys;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        for (QAction* menu : main->menuBar()->actions())
            if (const QChar k = accessKeyOf(menu->text()); !k.isNull())
                keys[k] << QStringLiteral("menu ") + menu->objectName();
    }
    for (QWidget* w : controlsOf(window))
        if (const QChar k = accessKeyOf(keyedCaption(w)); !k.isNull())
            keys[k] << w->objectName();
    QStringList clashes;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (it.value().size() > 1)
            clashes << QString(it.key()) + QStringLiteral(": ") + it.value().join(QLatin1Char(' '));
    return clashes;
}

// The place a label's text takes, in its parent's pixels.
QRect labelTextRect(const QLabel* label)
{
    const QRect inside = label->contentsRect();
    QSize size;
    if (label->wordWrap())
        size = QSize(inside.width(), label->heightForWidth(inside.width()));
    else
        size = label->fontMetrics().size(0, label->text());
    return QStyle::alignedRect(label->layoutDirection(), label->alignment(), size.boundedTo(inside.size()), inside)
        .translated(label->pos());
}

// What does not fit: a control reaching outside its parent, across its frame's border or
// over its caption, over the text of a label beside it, or a caption wider (or, wrapped,
// taller) than its control.
QStringList layoutFaults(QWidget* window)
{
    QStringList faults;
    const QList<QWidget*> controls = controlsOf(window);
    for (QWidget* w : controls) {
        if (!w->isVisibleTo(window))
            continue;
        QWidget* parent = w->parentWidget();
        const QString where = w->objectName() + QStringLiteral(" in ") + parent->objectName();
        const QRect place = w->geometry();
        // A control wholly outside its parent is out of sight by design until the window
        // grows (the update window's strips, the main window's unseen default button).
        if (!parent->rect().intersects(place))
            continue;
        if (!parent->rect().contains(place))
            faults << where + QStringLiteral(" reaches outside it");
        if (auto* frame = qobject_cast<windows::Frame*>(parent)) {
            if (place.intersects(frame->captionRect()))
                faults << where + QStringLiteral(" covers the frame's caption");
            // On the frame's top edge (a badge) or below its border.
            if (place.top() != 0 && place.top() <= frame->borderTop())
                faults << where + QStringLiteral(" lies across the frame's border");
        } else if (auto* box = qobject_cast<QGroupBox*>(parent); box && !box->title().isEmpty()) {
            if (place.top() < box->contentsRect().top())
                faults << where + QStringLiteral(" lies across the frame's border");
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty() && label->pixmap().isNull()) {
            const QRect text = labelTextRect(label);
            for (QWidget* other : controls) {
                if (other == w || other->parentWidget() != parent || !other->isVisibleTo(window))
                    continue;
                // Another label covers only as far as its own text goes.
                auto* otherLabel = qobject_cast<QLabel*>(other);
                const QRect covering = otherLabel && otherLabel->pixmap().isNull()
                                           ? (otherLabel->text().isEmpty() ? QRect() : labelTextRect(otherLabel))
                                           : other->geometry();
                if (covering.intersects(text))
                    faults << other->objectName() + QStringLiteral(" covers the text of ") + where;
            }
        }

        const QFontMetrics fm(w->font());
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (button->text().isEmpty())
                continue;
            QStyleOptionButton opt;
            opt.initFrom(button);
            QStyle* style = button->style();
            const int picture = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            if (button->property(windows::WrapsCaption).toBool()) {
                // The caption takes as many lines as it needs inside the bevel.
                const QRect area =
                    style->subElementRect(QStyle::SE_PushButtonContents, &opt, button).adjusted(2, 0, -2, 0);
                const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
                const QRect oneLine = fm.boundingRect(QRect(0, 0, 10000, 10000), flags, button->text());
                const QRect wrapped = fm.boundingRect(QRect(0, 0, area.width() - picture, 10000),
                                                      flags | Qt::TextWordWrap, button->text());
                if (wrapped.width() > area.width() - picture ||
                    (wrapped.height() > oneLine.height() && wrapped.height() > area.height()))
                    faults << where + QStringLiteral(" is too small for its caption");
            } else {
                // As wide as the style makes a button for its caption and picture.
                const int need = fm.horizontalAdvance(withoutAccessKey(button->text())) + picture +
                                 2 * style->pixelMetric(QStyle::PM_ButtonMargin, &opt, button) +
                                 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, button);
                if (need > button->width())
                    faults << where + QStringLiteral(" is too narrow for its caption");
            }
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            if (w->sizeHint().width() > w->width())
                faults << where + QStringLiteral(" is too narrow for its caption");
        } else if (auto* frame = qobject_cast<windows::Frame*>(w); frame && !frame->title().isEmpty()) {
            if (!frame->rect().contains(frame->captionRect()))
                faults << where + QStringLiteral(" is too narrow for its caption");
        } else if (auto* label = qobject_cast<QLabel*>(w);
                   label && !label->text().isEmpty() && label->pixmap().isNull()) {
            if (label->wordWrap()
                    ? label->heightForWidth(label->contentsRect().width()) > label->contentsRect().height()
                    : fm.horizontalAdvance(label->text()) > label->contentsRect().width())
                faults << where + QStringLiteral(" is too small for its text");
        }
    }
    return faults;
}

class WindowWalkTest : public GuiTestBase {
protected:
    void TearDown() override
    {
        for (const Window& window : everyWindow())
            window.unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GuiTestBase::TearDown();
    }

    // Each window shown, in the program's font, with what the check found in it.
    template <typename Check> void walk(Check check)
    {
        ASSERT_EQ(QApplication::font(), windows::programFont());
        for (const Window& entry : everyWindow()) {
            SCOPED_TRACE(entry.name);
            QWidget* window = entry.open();
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            EXPECT_EQ(check(window).join(QStringLiteral("; ")).toStdString(), "");
            window->hide();
        }
    }
};

TEST_F(WindowWalkTest, NoWindowHasTwoControlsOnOneAccessKey) { walk(keyClashes); }

TEST_F(WindowWalkTest, NoMenuOrPopupMenuHasTwoItemsOnOneAccessKey) { walk(testing_platform::menuKeyClashes); }

TEST_F(WindowWalkTest, EveryControlFitsItsPlaceAndEveryCaptionItsControl) { walk(layoutFaults); }

TEST_F(WindowWalkTest, NoKeyReachesAControlTheWindowDoesNotShow) { walk(testing_platform::keysOutOfSight); }

} // namespace
