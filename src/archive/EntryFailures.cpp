/*
 * Gathers one archive's failed entries and tells them either through each failure's own box or,
 * past BoxesMax failures, through one summary box. add counts every failure, keeps "entry
 * (reason)" for the first NamesShown and keeps boxes only while the count stays within BoxesMax;
 * report shows them, then resets.
 */
#include "archive/EntryFailures.h"

#include "windows/Boxes.h"

namespace archive {

EntryFailures::EntryFailures(QString archive)
    : m_archive(std::move(archive))
{
}

void EntryFailures::reset(QString archive)
{
    m_archive = std::move(archive);
    m_count = 0;
    m_first.clear();
    m_boxes.clear();
}

void EntryFailures::add(const QString& entry, const QString& reason, std::function<void()> box)
{
    ++m_count;
    if (m_first.size() < NamesShown)
        m_first << entry + QStringLiteral(" (") + reason + QLatin1Char(')');
    if (m_count <= BoxesMax)
        m_boxes.push_back(std::move(box));
    else
        m_boxes.clear(); // the summary will stand for them all
}

QString EntryFailures::summaryText() const
{
    const QString CR = QStringLiteral("\r");
    QString text = QString::number(m_count) + QStringLiteral(" entries of ") + m_archive +
                   QStringLiteral(" could not be used. The first of them:");
    for (const QString& line : m_first)
        text += CR + line;
    // With 8 failures and 5 names kept, this adds "... and 3 more."
    if (m_count > m_first.size())
        text += CR + QStringLiteral("... and ") + QString::number(m_count - m_first.size()) + QStringLiteral(" more.");
    return text;
}

bool EntryFailures::report(QWidget* parent)
{
    // Decided by the count, since the boxes were dropped once it passed BoxesMax.
    const bool summary = m_count > BoxesMax;
    if (summary) {
        windows::showCritical(parent, summaryText(), QStringLiteral("Archive errors"));
    } else {
        // Moved out first: a box runs an event loop, and nothing may be added meanwhile.
        const std::vector<std::function<void()>> boxes = std::move(m_boxes);
        for (const auto& box : boxes)
            if (box)
                box();
    }
    // Keeps the archive name, so later failures count from zero for the same archive.
    reset(m_archive);
    return summary;
}

} // namespace archive
