#include "windows/GenericForm.h"

#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"

#include <QFile>

void GenericForm::showText(const QString& text)
{
    GenericForm* form = instance();
    form->setText(text);
    platform::modal().showModal(form);
}

bool OpenTextDocument(const QString& path, QString* error)
{
    if (platform::launcher().openDocument(path))
        return true;
    // The desktop has nothing to open it with: the program's own viewer shows it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        core::showWarning(
            nullptr, QStringLiteral("The file ") + path + QStringLiteral(" could not be read: ") + file.errorString(),
            QStringLiteral("Cannot show file"));
        if (error)
            *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // Read one byte past the limit, so that a file that grows meanwhile is caught too; a file
    // already too large is not read at all.
    const QByteArray bytes = file.size() > ViewedTextBytesMax ? QByteArray() : file.read(ViewedTextBytesMax + 1);
    if (file.size() > ViewedTextBytesMax || bytes.size() > ViewedTextBytesMax) {
        const qint64 size = qMax(file.size(), qint64(bytes.size()));
        core::showWarning(nullptr,
                          QStringLiteral("The file ") + path +
                              QStringLiteral(" is too large to be shown here: it holds ") + QString::number(size) +
                              QStringLiteral(" bytes, more than ") + QString::number(ViewedTextBytesMax) +
                              QStringLiteral("."),
                          QStringLiteral("File too large"));
        if (error)
            *error =
                path + QStringLiteral(" is too large to be shown: ") + QString::number(size) + QStringLiteral(" bytes");
        return false;
    }
    GenericForm::showText(platform::decode1252(bytes));
    return true;
}
