/*
 * Builds a window's controls from a table of ControlSpec entries. Each entry is made as a Qt
 * widget of its kind, given the entry's name and tool tip, and placed through twips. Frames are
 * recorded by name as they are made, so a frame must come before every entry that names it as
 * parent. OptionButton gives radio buttons grouping without Qt's auto-exclusivity: checking one
 * clears the other OptionButtons that share its parent.
 */
#include "core/WindowTable.h"

#include "core/ProgressBar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace core {

OptionButton::OptionButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent)
{
    // Qt's own exclusivity is turned off and done by hand among direct-child OptionButtons, so
    // buttons in another frame form their own group.
    setAutoExclusive(false);
    // Connected before any handler, so siblings are cleared before a handler runs.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // Acts only when a button is checked. A sibling cleared here emits toggled(false) and
        // returns at once, so nothing recurses.
        if (!on || !parentWidget())
            return;
        const auto siblings = parentWidget()->findChildren<OptionButton*>(Qt::FindDirectChildrenOnly);
        for (OptionButton* other : siblings) {
            if (other != this)
                other->setChecked(false);
        }
    });
}

// Clicking a checked button leaves it checked, as with a grouped radio button. Only checking
// another button clears it.
void OptionButton::nextCheckState()
{
    if (!isChecked())
        setChecked(true);
}

void buildControls(QWidget* window, std::initializer_list<ControlSpec> table)
{
    // The frame map lives for this call only, so a parent must be a Frame made earlier in the same
    // table.
    QHash<QString, QWidget*> frames;
    for (const ControlSpec& c : table) {
        QWidget* parent = window;
        if (c.parent) {
            parent = frames.value(QString::fromLatin1(c.parent));
            Q_ASSERT_X(parent, "buildControls", c.parent);
        }
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::Frame: {
            auto* f = new QGroupBox(c.caption, parent);
            // Only frames enter the map, so only they can be parents. A later frame with the same
            // name replaces the earlier one for the entries that follow.
            frames.insert(QString::fromLatin1(c.name), f);
            w = f;
            break;
        }
        case ControlKind::Label: {
            auto* l = new QLabel(c.caption, parent);
            // Plain-text format, so a caption is never read as rich text.
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = l;
            break;
        }
        case ControlKind::Button:
            w = new QPushButton(c.caption, parent);
            break;
        case ControlKind::Check:
            w = new QCheckBox(c.caption, parent);
            break;
        case ControlKind::Option:
            w = new OptionButton(c.caption, parent);
            break;
        case ControlKind::Text:
            w = new QLineEdit(c.caption, parent);
            break;
        case ControlKind::TextArea: {
            // A text area is read-only and wrapped to its width, with a vertical scroll bar always
            // shown. Its caption becomes the initial text.
            auto* t = new QPlainTextEdit(parent);
            t->setReadOnly(true);
            t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            t->setPlainText(c.caption);
            w = t;
            break;
        }
        case ControlKind::List:
            w = new QListWidget(parent);
            break;
        case ControlKind::Bar: {
            auto* b = new ProgressBar(parent);
            // An empty caption leaves the bar's own caption in place.
            if (!c.caption.isEmpty())
                b->setCaption(c.caption);
            w = b;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(c.name));
        // Each of the four values (left, top, width, height) is converted through twips.
        w->setGeometry(twips(c.left), twips(c.top), twips(c.width), twips(c.height));
        if (!c.toolTip.isEmpty())
            w->setToolTip(c.toolTip);
    }
}

} // namespace core
