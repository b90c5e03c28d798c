#pragma once
// A read-only text viewer with Close and Print: the design of the shared viewer
// GenericForm, and of any window that needs a viewer of its own (one that stays open
// beside the others). Closing it in any way empties the text and unloads the window.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace windows {

class TextViewer : public QDialog {
    Q_OBJECT
public:
    QPlainTextEdit* Text1() const { return m_text; }
    QPushButton* Command1() const { return m_close; }
    QPushButton* Command2() const { return m_print; }

    // How the text's lines are shown: wrapped at the viewer's width (the program's own
    // texts, a paragraph a line), or as they stand with a horizontal scroll bar (documents,
    // whose lines are already laid out and would be broken again).
    enum class Lines { Wrapped, AsTheyStand };
    void setLines(Lines lines);

    // The text of Text1 with lines separated by CR LF (a lone CR also ends a line).
    QString text() const;
    void setText(const QString& text);
    void appendText(const QString& more) { setText(text() + more); }

public slots:
    void reject() override;

protected:
    explicit TextViewer(const QString& objectName);
    void closeEvent(QCloseEvent* event) override;
    // Destroys the window the way its class does (SharedWindow::unload).
    virtual void unloadViewer() = 0;
    void clearText();

private:
    void Command1_Click();
    void Command2_Click();

    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_print = nullptr;
};

} // namespace windows
