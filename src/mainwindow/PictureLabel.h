#pragma once
// A label or picture that reports clicks and double clicks, as the main window's labels
// and pictures have handlers for both.

#include <QLabel>

namespace mainwindow {

class PictureLabel : public QLabel {
    Q_OBJECT
public:
    explicit PictureLabel(QWidget* parent = nullptr);

    // A text too long for the label shows its end, after an ellipsis, and the whole text
    // is the label's tool tip (for paths, whose end names the folder).
    void setShowsTextEnd(bool on);
    // The text as the label shows it.
    QString shownText() const;

signals:
    void clicked();
    void doubleClicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_inDoubleClick = false;
    bool m_showsTextEnd = false;
};

} // namespace mainwindow
