/*
 * Shows text in the shared viewer and opens documents and addresses through the desktop, falling
 * back to the program's own means. OpenTextDocument reads the file itself only when the desktop's
 * opener fails, and it turns away unreadable files and files larger than ViewedTextBytesMax with a
 * warning box. OpenAddress, when nothing opens an address, shows it in a box whose text can be
 * selected and copied.
 */
#include "windows/GenericForm.h"

#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

namespace windows {

void GenericForm::showText(const QString& text, Lines lines)
{
    GenericForm* form = instance();
    // The line mode is set before the text, so the text is laid out in that mode.
    form->setLines(lines);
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
        windows::showWarning(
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
        // The larger of the two sizes is reported, whichever test caught the file.
        const qint64 size = qMax(file.size(), qint64(bytes.size()));
        windows::showWarning(nullptr,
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
    GenericForm::showText(platform::decode1252(bytes), GenericForm::Lines::AsTheyStand);
    return true;
}

namespace {

// In place of the browser or mail program: the address as text the user can copy.
void showAddressToCopy(const QString& address)
{
    const QUrl url(address.trimmed());
    platform::MessageRequest request;
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
        // The subject is taken from the mailto query, decoded, and added on its own line only when
        // present.
        const QString subject = QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
        request.text = QStringLiteral("No program was found to write a mail with. Copy the address from here to write "
                                      "from your own mail program:\r\r") +
                       url.path(QUrl::FullyDecoded) +
                       (subject.isEmpty() ? QString() : QStringLiteral("\rSubject: ") + subject);
    } else {
        request.text = QStringLiteral("No program was found to open this web address with. Copy it from here to open "
                                      "it in your own browser:\r\r") +
                       address;
    }
    request.title = QStringLiteral("Cannot open address");
    request.icon = platform::Icon::Information;
    // Selectable, so the address can be copied out of the box.
    request.selectableText = true;
    platform::dialogs().message(nullptr, request);
}

} // namespace

void OpenAddress(const QString& address)
{
    // The fallback is passed on for a failure the opener reports later; a false return means
    // failure now.
    if (!platform::launcher().openAddress(address, [address] { showAddressToCopy(address); }))
        showAddressToCopy(address);
}

} // namespace windows
