#pragma once
// Our progress-bar control: a value and a maximum, a smooth or segmented fill in a
// settable colour, and inside the bar either the percentage (automatic caption) or a
// fixed caption. A value outside 0..maximum is kept as given and only clipped when drawn.

#include <QColor>
#include <QString>
#include <QWidget>

namespace windows {

class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    int value() const { return m_value; }
    void setValue(int value);
    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);

    bool smooth() const { return m_smooth; }
    void setSmooth(bool on);
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& colour);

    // Automatic caption: the bar shows its percentage ("0%" .. "100%").
    bool showPercent() const { return m_showPercent; }
    void setShowPercent(bool on);
    // Fixed caption, shown when the automatic caption is off.
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // The text drawn inside the bar.
    QString text() const;
    // Paints at once, even while the caller does not yield to the message loop.
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value = 0;
    int m_maximum = 100;
    bool m_smooth = true;
    bool m_showPercent = false;
    QColor m_fill = QColor(0xFF, 0, 0);
    QString m_caption;
};

} // namespace windows
