#include "archive/WorkCopyReport.h"

#include "platform/Text1252.h"
#include "windows/Boxes.h"

#include <QSet>
#include <QStringList>

namespace archive {

QString WorkCopySummary(const QString& command, const QList<WorkCopyWarning>& warnings)
{
    constexpr int Named = 3;
    QStringList archives, firstUnwritten, firstNotUpdated;
    QSet<QString> seen, unwritten, notUpdated;
    for (const WorkCopyWarning& w : warnings) {
        const QString key = platform::lower1252(w.archive);
        if (!seen.contains(key)) {
            seen.insert(key);
            archives << w.archive;
        }
        if (!w.unwritten.isEmpty()) {
            unwritten.insert(key);
            if (firstUnwritten.isEmpty())
                firstUnwritten << w.unwritten.first();
        }
        if (!w.notUpdated.isEmpty()) {
            notUpdated.insert(key);
            if (firstNotUpdated.isEmpty())
                firstNotUpdated << w.notUpdated.first();
        }
    }
    if (archives.isEmpty())
        return {};
    const qsizetype n = archives.size();
    QString text = command +
                   QStringLiteral(" changed %1 %2 whose work files could not all be brought up to date: ")
                       .arg(n)
                       .arg(n == 1 ? QStringLiteral("archive") : QStringLiteral("archives")) +
                   archives.mid(0, Named).join(QStringLiteral(", ")) +
                   (n > Named ? QStringLiteral(" and %1 more").arg(n - Named) : QString()) + QLatin1Char('.');
    // "Their new work files", or "The new work files of 2 of them".
    const auto whose = [n](qsizetype some, const QString& what) {
        if (some == n)
            return (n == 1 ? QStringLiteral("Its ") : QStringLiteral("Their ")) + what;
        return QStringLiteral("The ") + what + QStringLiteral(" of %1 of them").arg(some);
    };
    if (!unwritten.isEmpty())
        text += QLatin1Char('\r') + whose(unwritten.size(), QStringLiteral("new work files")) +
                QStringLiteral(" could not be written (") + firstUnwritten.first() +
                (unwritten.size() == 1 ? QStringLiteral("). The lists show this archive as it is")
                                       : QStringLiteral("). The lists show these archives as they are")) +
                QStringLiteral(" now all the same: Varnholt keeps the new content of these files in memory while it "
                               "runs.");
    if (!notUpdated.isEmpty())
        text += QLatin1Char('\r') + whose(notUpdated.size(), QStringLiteral("work files")) +
                QStringLiteral(" could not be brought up to date (") + firstNotUpdated.first() +
                QStringLiteral("), so the lists may show the old state until the data are read again.");
    return text;
}

WorkCopyReport::WorkCopyReport(QString command)
    : m_command(std::move(command))
{
}

void WorkCopyReport::tell(QWidget* parent) const
{
    const QString text = summary();
    if (!text.isEmpty())
        windows::showCritical(parent, text, QStringLiteral("Work files not updated"));
}

} // namespace archive
