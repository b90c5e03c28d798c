#pragma once
// The shared read-only text viewer. Callers put their text in and show it modally;
// closing it in any way empties the text, so every showing starts from the caller's text.

#include "windows/SharedWindow.h"
#include "windows/TextViewer.h"

class GenericForm : public core::TextViewer, public core::SharedWindow<GenericForm> {
    Q_OBJECT
public:
    // Shortcut for the usual use: put the text in and show the viewer modally.
    static void showText(const QString& text);

    void unloading() { clearText(); }

protected:
    void unloadViewer() override { unload(); }

private:
    friend class core::SharedWindow<GenericForm>;
    GenericForm()
        : TextViewer(QStringLiteral("GenericForm"))
    {
    }
};
