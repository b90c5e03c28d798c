#pragma once
// Ways a user moves the selected line of a list box other than clicking it, for the tests
// of windows whose detail panel must follow the list. The list must be shown and hold at
// least four lines, with line 0 selected before each gesture.

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <vector>

namespace testing_platform {

struct ListGesture {
    const char* name;
    std::function<void(QListWidget*)> act;
    int line; // the line selected afterwards; -1: the last line

    int lineIn(const QListWidget* list) const { return line < 0 ? list->count() - 1 : line; }
};

inline QPoint lineCentre(QListWidget* list, int line) { return list->visualItemRect(list->item(line)).center(); }

// A move of the mouse with the left button held, as a drag across the lines sends it.
inline void dragMouseTo(QListWidget* list, int line)
{
    const QPoint at = lineCentre(list, line);
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
}

inline std::vector<ListGesture> listGestures()
{
    return {
        {"a press on line 2 and a release on line 3",
         [](QListWidget* list) {
             QTest::mousePress(list->viewport(), Qt::LeftButton, {}, lineCentre(list, 2));
             QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, lineCentre(list, 3));
         },
         2},
        {"a drag from line 1 to line 3",
         [](QListWidget* list) {
             QTest::mousePress(list->viewport(), Qt::LeftButton, {}, lineCentre(list, 1));
             dragMouseTo(list, 2);
             dragMouseTo(list, 3);
             QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, lineCentre(list, 3));
         },
         3},
        {"a click on line 1",
         [](QListWidget* list) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, lineCentre(list, 1)); }, 1},
        {"the Down key", [](QListWidget* list) { QTest::keyClick(list, Qt::Key_Down); }, 1},
        {"the End key", [](QListWidget* list) { QTest::keyClick(list, Qt::Key_End); }, -1},
    };
}

} // namespace testing_platform
