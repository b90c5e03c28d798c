// A window built from a table of controls on a screen too small for it: it takes a size that
// fits the screen, and the user brings every control into view by scrolling or by moving
// the focus.
#include "support/CoreWindowFixture.h"
#include "support/WindowChecks.h"

#include "windows/WindowTable.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace windows;

namespace {

using testing_platform::outOfReach;

// 1200 x 900 pixels: larger than the tests' 800 x 600 screen.
constexpr int DesignWidth = 18000, DesignHeight = 13500;

class ScreenFitTest : public CoreWindowTest {
protected:
    void SetUp() override
    {
        CoreWindowTest::SetUp();
        window = std::make_unique<QDialog>();
        window->setObjectName("Large");
        buildControls(window.get(), {
                                        {"Frame1", ControlKind::Frame, nullptr, "Options", 120, 120, 6000, 3000},
                                        {"Check1", ControlKind::Check, "Frame1", "Sounds", 120, 300, 2000, 255},
                                        {"Command2", ControlKind::Button, nullptr, "&Zed", 16500, 120, 1200, 375},
                                        {"List1", ControlKind::List, nullptr, {}, 120, 3300, 3000, 9000},
                                        {"Label1", ControlKind::Label, nullptr, "Middle", 7000, 6000, 1500, 255},
                                        {"Command1", ControlKind::Button, nullptr, "OK", 120, 12900, 1200, 375},
                                        {"Text1", ControlKind::Text, nullptr, "far corner", 15000, 12600, 2700, 375},
                                    });
        window->setFixedSize(twips(DesignWidth), twips(DesignHeight));
    }
    void TearDown() override
    {
        window.reset();
        CoreWindowTest::TearDown();
    }

    QRect area() const { return window->screen()->availableGeometry(); }

    bool fitsScreen() const { return area().contains(window->frameGeometry()); }

    std::string placeOf() const
    {
        const QRect f = window->frameGeometry();
        return "window " + std::to_string(f.width()) + "x" + std::to_string(f.height()) + " at " +
               std::to_string(f.x()) + "," + std::to_string(f.y()) + " on " + std::to_string(area().width()) + "x" +
               std::to_string(area().height());
    }

    int shownScrollBars() const
    {
        int shown = 0;
        for (const QScrollBar* bar : window->findChildren<QScrollBar*>())
            if (bar->isVisible() &&
                !qobject_cast<const QAbstractScrollArea*>(bar->parentWidget()->parentWidget())->inherits("QListWidget"))
                ++shown;
        return shown;
    }

    std::unique_ptr<QDialog> window;
};

TEST_F(ScreenFitTest, AWindowLargerThanTheScreenFitsItAndTheUserReachesEveryControl)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_TRUE(fitsScreen()) << placeOf();
    EXPECT_EQ(outOfReach(window.get()).join("; ").toStdString(), "");

    // The focus moved by the program (or by the access key of a label) brings its control
    // into view, from one corner to the other.
    for (const char* name : {"Command2", "Command1", "Text1", "Command2"}) {
        QWidget* w = control<QWidget>(window.get(), name);
        w->setFocus();
        EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << name;
    }
}

TEST_F(ScreenFitTest, ADesignThatFitsAgainShowsWholeAndARestatedSizeKeepsTheDesign)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    window->setFixedSize(300, 200);
    EXPECT_EQ(window->size(), QSize(300, 200));
    EXPECT_EQ(shownScrollBars(), 0);

    // Large again, then the window states its height as it reads it: the design stays.
    window->setFixedSize(twips(DesignWidth), twips(DesignHeight));
    window->setFixedSize(twips(DesignWidth), window->height());
    EXPECT_TRUE(fitsScreen()) << placeOf();
    EXPECT_GT(shownScrollBars(), 0);

    // A control the window adds later scrolls with the others.
    auto* late = new QPushButton(QStringLiteral("Late"), window.get());
    late->setObjectName(QStringLiteral("Late1"));
    late->setGeometry(twips(DesignWidth - 1500), twips(DesignHeight - 450), twips(1200), twips(375));
    late->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(outOfReach(window.get()).join("; ").toStdString(), "");
}

} // namespace
