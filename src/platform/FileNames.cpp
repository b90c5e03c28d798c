#include "platform/FileNames.h"

#include "platform/Text1252.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform {

namespace {

std::mutex s_mutex;
// Set once a foreign name was met: until then nativePath is QFile::encodeName.
std::atomic<bool> s_anyForeign{false};

// The texts of the foreign names met, whatever their folder: only a component with such a
// text sends nativePath to its folder's listing.
QSet<QString>& foreignTexts()
{
    static QSet<QString> texts;
    return texts;
}

// Bytes kept for names not made yet, and for the foreign names of paths the system gave:
// folder bytes, NUL, the name's text in UTF-8 -> the name's bytes.
QHash<QByteArray, QByteArray>& keptNames()
{
    static QHash<QByteArray, QByteArray> kept;
    return kept;
}

QByteArray keyOf(const QByteArray& folder, const QString& text) { return folder + '\0' + text.toUtf8(); }

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The folder part of a path's bytes, as the system takes it: "." for none, "/" for the root.
QByteArray folderOf(const QByteArray& head)
{
    if (head.isEmpty())
        return QByteArrayLiteral(".");
    if (head == "/")
        return head;
    return head.endsWith('/') ? head.chopped(1) : head;
}

void keep(const QByteArray& folder, const QString& text, const QByteArray& bytes)
{
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        keptNames().insert(keyOf(folder, text), bytes);
    }
    noteForeignText(text);
}

// The bytes of one component that may stand for a foreign name.
QByteArray componentBytes(const QByteArray& folder, const QString& text)
{
    const ListedName listed = listedName(folder, text);
    if (listed.foreign)
        return listed.bytes;
    if (listed.absent) {
        const std::lock_guard<std::mutex> lock(s_mutex);
        const auto kept = keptNames().constFind(keyOf(folder, text));
        if (kept != keptNames().constEnd())
            return *kept;
    }
    return text.toUtf8();
}

} // namespace

bool isUtf8Name(std::string_view bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    return QFile::encodeName(QFile::decodeName(raw)) == raw;
}

QString nameText(std::string_view bytes)
{
    if (isUtf8Name(bytes))
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return decode1252(bytes);
}

QByteArray nativePath(const QString& path)
{
    if (!s_anyForeign.load(std::memory_order_acquire) || isAscii(path))
        return QFile::encodeName(path);
    QByteArray out;
    out.reserve(path.size() * 3);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != QLatin1Char('/'))
            continue;
        const QStringView component = QStringView(path).sliced(start, i - start);
        if (!isAscii(component) && mayBeForeign(component.toString()))
            out += componentBytes(folderOf(out), component.toString());
        else
            out += component.toUtf8();
        if (i < path.size())
            out += '/';
        start = i + 1;
    }
    return out;
}

QString decodePath(const QByteArray& bytes)
{
    if (isUtf8Name(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        return QFile::decodeName(bytes);
    QString text;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '/')
            continue;
        const QByteArray component = bytes.mid(start, i - start);
        const std::string_view view(component.constData(), std::size_t(component.size()));
        if (isUtf8Name(view)) {
            text += QString::fromUtf8(component);
        } else {
            const QString name = decode1252(view);
            keep(folderOf(bytes.left(start)), name, component);
            text += name;
        }
        if (i < bytes.size())
            text += QLatin1Char('/');
        start = i + 1;
    }
    return text;
}

void keepNameBytes(const QString& path, const QByteArray& bytes)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(cut + 1);
    if (name.isEmpty() || bytes == name.toUtf8())
        return;
    const QByteArray folder = cut < 0 ? QByteArrayLiteral(".") : folderOf(nativePath(path.left(cut + 1)));
    keep(folder, name, bytes);
}

QString withSuffixKeepingBytes(const QString& path, const QString& suffix)
{
    const QByteArray bytes = nativePath(path);
    const QString extended = path + suffix;
    keepNameBytes(extended, bytes.mid(bytes.lastIndexOf('/') + 1) + QFile::encodeName(suffix));
    return extended;
}

bool isPlainPath(const QString& path)
{
    return !path.contains(QChar(QChar::ReplacementCharacter)) && nativePath(path) == QFile::encodeName(path);
}

QString shownName(const QString& name)
{
    QString shown = name;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = QChar(char16_t(0x21B5)); // a line end, as the arrow of the return key
        else if (u < 0x20)
            c = QChar(char16_t(0x2400 + u)); // the Control Pictures block
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
    }
    return shown;
}

void noteForeignText(const QString& text)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    foreignTexts().insert(text);
    s_anyForeign.store(true, std::memory_order_release);
}

bool mayBeForeign(const QString& text)
{
    if (!s_anyForeign.load(std::memory_order_acquire))
        return false;
    const std::lock_guard<std::mutex> lock(s_mutex);
    return foreignTexts().contains(text);
}

} // namespace platform
