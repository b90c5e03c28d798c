// "Download update": fetches the signed updater into the user's private update folder,
// checks its signature, starts it with "-update" and ends the program so that it can
// replace the program's files. The steps are UpdaterDownload's; this shows them.

#include "update/UpdateDownload.h"

#include "platform/Seams.h"
#include "update/ActiveUpdateFrm.h"
#include "update/UpdateExchange.h"
#include "update/UpdaterDownload.h"
#include "windows/BusyCursor.h"
#include "windows/ProgressBar.h"
#include "windows/Sounds.h"

#include <QCoreApplication>
#include <QPushButton>

namespace update {

using namespace update;

void ActiveUpdateFrm::Command2_Click()
{
    if (m_busy)
        return;
    m_busy = true;
    windows::BusyCursorOn();
    windows::PlaySound(QStringLiteral("button.wav"));
    offerCancel();
    Command2()->setEnabled(false);
    setClientSize(DownloadWidth, m_height);
    show();
    QCoreApplication::processEvents();

    UpdaterDownload download;
    ExchangeHooks hooks;
    hooks.status = [this](const QString& text) { setHostResponse(text); };
    hooks.failure = [this] { errorthingy(); };
    hooks.cancelled = [this] { return m_cancelled; };
    const ExchangeResult result = download.fetch(hooks, [this](int kilobytes) { showKilobytes(kilobytes); });
    m_busy = false;
    if (result.end == ExchangeEnd::Cancelled)
        return closeAfterCancel();
    if (result.end == ExchangeEnd::Failed)
        return; // the exchange has reported it
    if (result.end == ExchangeEnd::Stopped)
        return downloadFailed(download.stopped());

    ccrpProgressBar2()->setMaximum(download.kilobytes());
    DownloadStep step = download.closeReply();
    if (!step)
        return downloadFailed(step);
    ccrpProgressBar2()->setCaption(QStringLiteral("Starting update..."));
    step = download.makeUpdater(result.viaProxy, result.dotted);
    if (step)
        step = download.verify();
    if (step)
        step = download.start();
    if (!step)
        return downloadFailed(step);
    platform::terminator().endNow(0);
}

void ActiveUpdateFrm::showKilobytes(int kilobytes)
{
    ccrpProgressBar2()->setValue(kilobytes);
    ccrpProgressBar2()->setCaption(QString::number(kilobytes) + QStringLiteral(" KBytes"));
}

void ActiveUpdateFrm::downloadFailed(const DownloadStep& step)
{
    // No update starts: the bar shows again what came.
    showKilobytes(ccrpProgressBar2()->value());
    setHostResponse(step.status);
    errorthingy();
}

} // namespace update
