#pragma once
// The shared read-only text viewer. Callers put their text in and show it modally;
// closing it in any way empties the text, so every showing starts from the caller's text.

#include "core/SharedWindow.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class GenericForm : public QDialog, public core::SharedWindow<GenericForm> {
    Q_OBJECT
public:
    QPlainTextEdit* Text1() const { return m_text; }
    QPushButton* Command1() const { return m_close; }
    QPushButton* Command2() const { return m_print; }

    // The text of Text1 with lines separated by CR LF (a lone CR also ends a line).
    QString text() const;
    void setText(const QString& text);
    void appendText(const QString& more) { setText(text() + more); }

    // Shortcut for the usual use: put the text in and show the viewer modally.
    static void showText(const QString& text);

    void unloading();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class core::SharedWindow<GenericForm>;
    GenericForm();
    void Command1_Click();
    void Command2_Click();

    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_print = nullptr;
};
