#pragma once
// The pictures of the build-menu windows: arrows and buttons that act on a mouse press, and
// the editor's build buttons and scratch slots, which are drag sources and drop targets.

#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>

namespace buildmenus {

// Runs handler when a mouse button (any) is pressed on the picture.
void onPicturePress(QLabel* image, std::function<void(Qt::MouseButton)> handler);

// An arrow picture for the paging images.
QPixmap arrowPicture(bool left);

// A picture of a control array ("Image3" index 2 has the object name "Image3_2"). It can
// start a drag of itself; a drag of ours that ends on another picture of the same window is
// reported by that picture's dropped signal once the drag is over, never during it. The
// context-menu key (or Shift+F10) on a focused picture raises contextKey.
class MenuImage : public QLabel {
    Q_OBJECT
public:
    MenuImage(const QString& group, int index, QWidget* parent);

    const QString& group() const { return m_group; }
    int index() const { return m_index; }

    // Drags this picture with the platform's drag and drop; returns when the drag has
    // ended, after the target's dropped signal has been handled.
    void startDrag();

signals:
    void pressed(Qt::MouseButton button);
    void contextKey();
    void dropped(buildmenus::MenuImage* source);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool accepts(const QDropEvent* event) const;

    QString m_group;
    int m_index = 0;
};

} // namespace buildmenus
