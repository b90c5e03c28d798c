#pragma once
// The shared read-only text viewer. Callers put their text in and show it modally;
// closing it in any way empties the text, so every showing starts from the caller's text.

#include "windows/SharedWindow.h"
#include "windows/TextViewer.h"

namespace windows {

// Documents larger than this are not loaded into the program's own viewer.
inline constexpr qint64 ViewedTextBytesMax = qint64(4) << 20;

// Opens a text document on disk with the desktop's opener or, when the desktop has none,
// shows it (Windows-1252 text) in GenericForm, its lines as they stand. A document the viewer cannot take (larger
// than ViewedTextBytesMax, or unreadable) is not shown: a box says why. False, with the
// reason, when nothing showed the document.
bool OpenTextDocument(const QString& path, QString* error = nullptr);

// Opens a web or mail address with the desktop's opener or, when nothing here opens it
// (at once, or as the opener reports later), shows the address in a box to copy from.
void OpenAddress(const QString& address);

class GenericForm : public windows::TextViewer, public windows::SharedWindow<GenericForm> {
    Q_OBJECT
public:
    // Shortcut for the usual use: put the text in and show the viewer modally.
    static void showText(const QString& text, Lines lines = Lines::Wrapped);

    void unloading() { clearText(); }

protected:
    void unloadViewer() override { unload(); }

private:
    friend class windows::SharedWindow<GenericForm>;
    GenericForm()
        : TextViewer(QStringLiteral("GenericForm"))
    {
    }
};

} // namespace windows
