/*
 * An update-check dialog. On its first activation it runs one exchange with the update server
 * through UpdateExchange, then compares the version in the reply with gamedata::VersionLabel. The
 * exchange reports back through hooks: status text goes through setHostResponse to the status
 * label, the log and the first bar's caption, steps advance that bar, and reply bytes are
 * collected up to a limit. m_busy marks a running exchange; during it, Done, Escape and the close
 * box cancel the exchange instead of closing the window. The window changes height on failure and
 * when the picture is double-clicked, and it always keeps the width stored by setClientSize.
 */
#include "update/ActiveUpdateFrm.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "update/UpdateExchange.h"
#include "update/UpdatePictures.h"
#include "update/WinSock.h"
#include "windows/BusyCursor.h"
#include "windows/ProgressBar.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

namespace update {

using namespace windows;

namespace {

// Log lines end with CR LF, and the log text area shows them as line breaks.
const QString CrLf = QStringLiteral("\r\n");

// The version file holds a few characters; a reply past this is not read further.
constexpr qsizetype MaxVersionReply = 64 * 1024;

// The version the reply names: a version file ends with a line end like any text file, and
// blanks or line ends around the text are no part of the version.
QString versionIn(const QString& reply)
{
    // Blanks are space, tab, CR, LF, vertical tab and form feed. For example, " 2.1\r\n" gives
    // "2.1", and a reply made only of blanks gives the empty text.
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\v') || c == QLatin1Char('\f');
    };
    qsizetype first = 0;
    qsizetype end = reply.size();
    while (first < end && blank(reply.at(first)))
        ++first;
    // The end > first test stops this loop at once when the first loop has already reached the
    // end.
    while (end > first && blank(reply.at(end - 1)))
        --end;
    return reply.mid(first, end - first);
}

} // namespace

// The window has a title bar and a close button only, with no minimise or maximise buttons.
ActiveUpdateFrm::ActiveUpdateFrm()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ActiveUpdateFrm"));
    setWindowTitle(QStringLiteral("Vuzazo Duzude"));
    setFont(windows::programFont());
    using K = ControlKind;
    buildControls(
        this,
        {
            {"Frame1", K::Frame, nullptr, QStringLiteral("Status"), 0, 0, 4815, 1575},
            {"Image1", K::Label, "Frame1", {}, 120, 240, 720, 720},
            {"Label2", K::Label, "Frame1", QStringLiteral("Vuzazo Duzude"), 960, 240, 735, 615},
            {"Label3", K::Label, "Frame1", QStringLiteral("Finding site: ") + update::UpdateServer(), 1920, 240, 2775,
             735},
            {"ccrpProgressBar1", K::Bar, "Frame1", {}, 120, 1080, 4575, 375},
            {"Frame2", K::Frame, nullptr, QStringLiteral("Report"), 0, 1680, 4815, 615},
            {"Label1", K::Label, "Frame2", QStringLiteral("Please wait, searching for updates..."), 120, 240, 4455,
             255},
            {"Command1", K::Button, nullptr, QStringLiteral("Done"), 0, 2400, 1815, 495},
            {"Command2", K::Button, nullptr, QStringLiteral("Download update"), 3000, 2400, 1815, 495},
            {"HostResponse", K::Text, nullptr, {}, 2160, 2520, 375, 285},
            {"Label6", K::Label, nullptr,
             QStringLiteral("If you have recurring problems with Vuzazo Duzude, click here"), 0, 3000, 4815, 375},
            {"Command3", K::Button, nullptr, QStringLiteral("here"), 440, 3210, 735, 195},
            {"Text1", K::TextArea, nullptr, QStringLiteral("Connection Log:"), 0, 3480, 4815, 1695},
            {"Frame3", K::Frame, nullptr, QStringLiteral("Download status"), 4920, 0, 4215, 2895},
            {"Image2", K::Label, "Frame3", {}, 120, 240, 720, 720},
            {"Frame5", K::Frame, "Frame3", QStringLiteral("Progress-O-Meter\u2122"), 1080, 240, 3015, 735},
            {"ccrpProgressBar2", K::Bar, "Frame5", QStringLiteral("0 KBytes"), 120, 240, 2775, 375},
            {"Frame4", K::Frame, "Frame3", QStringLiteral("Current File"), 120, 1080, 3975, 1695},
            {"Frame6", K::Frame, "Frame4", QStringLiteral("Name"), 120, 240, 3735, 615},
            {"Label4", K::Label, "Frame6", QString::fromLatin1(update::DownloadEvent), 120, 240, 3495, 255},
            {"Frame7", K::Frame, "Frame4", QStringLiteral("Description"), 120, 960, 3735, 615},
            {"Label5", K::Label, "Frame7", QStringLiteral("Vuzazo Duzude\u2122 core installer"), 120, 240, 3495, 255},
        });
    // m_log holds the whole log, and the text area is refilled from it on every append.
    m_log = QStringLiteral("Connection Log:") + CrLf;
    Text1()->setPlainText(m_log);

    // HostResponse is kept hidden; it only mirrors the current status text.
    HostResponse()->hide();
    Label3()->setWordWrap(true);
    Label6()->setWordWrap(true);
    QFont heading = Label2()->font();
    heading.setBold(true);
    Label2()->setFont(heading);
    Label2()->setWordWrap(true);
    Image1()->setPixmap(update::linkedComputersPicture());
    Image2()->setPixmap(update::linkedFoldersPicture());
    // The event filter catches double-clicks on the picture, which a label does not report by
    // itself.
    Image1()->installEventFilter(this);

    // A maximum of 9 matches the last step set before the verdict. The hook's increments come
    // first, then steps 5, 6 and 9.
    ccrpProgressBar1()->setMaximum(9);
    ccrpProgressBar2()->setMaximum(55);
    for (ProgressBar* bar : {ccrpProgressBar1(), ccrpProgressBar2()}) {
        bar->setSmooth(true);
        bar->setFillColor(palette().color(QPalette::Highlight));
    }
    // Both buttons stay disabled until the check runs; offerCancel then enables the first one as
    // Cancel.
    Command1()->setEnabled(false);
    Command2()->setEnabled(false);
    // Label6 overlaps this button, so the button is raised above it to receive clicks.
    Command3()->raise();

    connect(Command1(), &QPushButton::clicked, this, &ActiveUpdateFrm::Command1_Click);
    connect(Command2(), &QPushButton::clicked, this, &ActiveUpdateFrm::Command2_Click);
    connect(Command3(), &QPushButton::clicked, this, &ActiveUpdateFrm::Command3_Click);
    setClientSize(DesignWidth, DesignHeight);
}

QGroupBox* ActiveUpdateFrm::Frame1() const { return control<QGroupBox>(this, "Frame1"); }
QLabel* ActiveUpdateFrm::Image1() const { return control<QLabel>(this, "Image1"); }
QLabel* ActiveUpdateFrm::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* ActiveUpdateFrm::Label3() const { return control<QLabel>(this, "Label3"); }
ProgressBar* ActiveUpdateFrm::ccrpProgressBar1() const { return control<ProgressBar>(this, "ccrpProgressBar1"); }
QLabel* ActiveUpdateFrm::Label1() const { return control<QLabel>(this, "Label1"); }
QPushButton* ActiveUpdateFrm::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* ActiveUpdateFrm::Command2() const { return control<QPushButton>(this, "Command2"); }
QLineEdit* ActiveUpdateFrm::HostResponse() const { return control<QLineEdit>(this, "HostResponse"); }
QLabel* ActiveUpdateFrm::Label6() const { return control<QLabel>(this, "Label6"); }
QPushButton* ActiveUpdateFrm::Command3() const { return control<QPushButton>(this, "Command3"); }
QPlainTextEdit* ActiveUpdateFrm::Text1() const { return control<QPlainTextEdit>(this, "Text1"); }
QGroupBox* ActiveUpdateFrm::Frame3() const { return control<QGroupBox>(this, "Frame3"); }
ProgressBar* ActiveUpdateFrm::ccrpProgressBar2() const { return control<ProgressBar>(this, "ccrpProgressBar2"); }
QLabel* ActiveUpdateFrm::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* ActiveUpdateFrm::Label5() const { return control<QLabel>(this, "Label5"); }
QLabel* ActiveUpdateFrm::Image2() const { return control<QLabel>(this, "Image2"); }

// The QPointer makes the activation callback do nothing if the window has been destroyed by then.
// The window is unloaded once the modal call returns.
void ActiveUpdateFrm::showModally()
{
    QPointer<ActiveUpdateFrm> self(instance());
    platform::modal().showModal(self, [self] {
        if (self)
            self->Form_Activate();
    });
    unload();
}

// The size is stored so that later height changes can keep the same width.
void ActiveUpdateFrm::setClientSize(int widthTwips, int heightTwips)
{
    m_width = widthTwips;
    m_height = heightTwips;
    // It grows while shown (the help line, the log, the download frame).
    windows::setFixedSizeOnScreen(this, twips(widthTwips), twips(heightTwips));
}

// ---- status channel -------------------------------------------------------------------------

void ActiveUpdateFrm::setHostResponse(const QString& text)
{
    // Repeating the same text is ignored, so the log gets no duplicate lines and
    // HostResponse_Change runs only when the text changes.
    if (text == m_hostResponse)
        return;
    m_hostResponse = text;
    HostResponse()->setText(text);
    HostResponse_Change();
}

void ActiveUpdateFrm::HostResponse_Change()
{
    Label3()->setText(m_hostResponse);
    appendLog(m_hostResponse + CrLf);
    // Once m_failed is set, the bar's caption gets the ERROR prefix.
    ccrpProgressBar1()->setCaption(m_failed ? QStringLiteral("ERROR: ") + m_hostResponse : m_hostResponse);
}

void ActiveUpdateFrm::appendLog(const QString& text)
{
    m_log += text;
    Text1()->setPlainText(m_log);
    // Scrolls to the bottom so the newest line stays visible.
    Text1()->verticalScrollBar()->setValue(Text1()->verticalScrollBar()->maximum());
}

void ActiveUpdateFrm::stepBarValue(int value) { ccrpProgressBar1()->setValue(value); }

// ---- the check ------------------------------------------------------------------------------------

void ActiveUpdateFrm::Form_Activate()
{
    // m_checked lets the check run only once per instance, even if the window is activated again.
    if (m_checked)
        return;
    m_checked = true;
    m_busy = true;
    BusyCursorOn();
    // The first button becomes Cancel and m_cancelled is cleared before the exchange starts, so a
    // stale cancel cannot stop it.
    offerCancel();
    show();
    // Lets the window appear and paint before the exchange begins.
    QCoreApplication::processEvents();

    QByteArray reply;
    bool tooLong = false;
    update::ExchangeHooks hooks;
    hooks.status = [this](const QString& text) { setHostResponse(text); };
    hooks.failure = [this] { errorthingy(); };
    hooks.checkStep = [this] { stepBarValue(ccrpProgressBar1()->value() + 1); };
    // A chunk that would push the collected reply past MaxVersionReply is refused and marks the
    // reply too long. For example, 65000 bytes held plus a 1000-byte chunk makes 66000, which is
    // over 65536, so the chunk is refused.
    hooks.consume = [&](const char* bytes, int count) {
        if (reply.size() + count > MaxVersionReply) {
            tooLong = true;
            return false;
        }
        reply.append(bytes, count);
        return true;
    };
    // The exchange polls this hook to learn whether a cancel was asked for.
    hooks.cancelled = [this] { return m_cancelled; };
    const update::ExchangeResult result = update::UpdateExchange(QString::fromLatin1(update::CheckEvent),
                                                                 QString::fromLatin1(update::VersionCheckPath), hooks);
    // Clearing m_busy first means Done, Escape and the close box close the window from here on.
    m_busy = false;
    if (result.end == update::ExchangeEnd::Cancelled)
        return closeAfterCancel();
    // After a failure the window stays open with what the failure hook showed.
    if (result.end == update::ExchangeEnd::Failed)
        return;

    // Through a proxy the reply starts with the proxy's header.
    bool accepted = !tooLong;
    // The reply is split at its first blank line. The header must be no longer than MaxReplyHeader
    // and must pass ProxyHeaderAccepts, which is given the body's length. For example, with a
    // 100-byte reply and the blank line at offset 60, the body is the 36 bytes from offset 64.
    // Without a blank line the reply is kept whole, and its acceptance is unchanged.
    if (result.viaProxy) {
        const qsizetype end = reply.indexOf("\r\n\r\n");
        if (end >= 0) {
            accepted = accepted && end <= update::MaxReplyHeader &&
                       update::ProxyHeaderAccepts(reply.left(end), reply.size() - end - 4);
            reply = reply.mid(end + 4);
        }
    }
    const QString text = platform::decode1252(reply);

    stepBarValue(5);
    setHostResponse(QStringLiteral("Parsing reply..."));
    appendLog(QStringLiteral("Server Returned") + CrLf + QStringLiteral("---------------") + CrLf + text + CrLf +
              QStringLiteral("---------------") + CrLf);
    BusyCursorOff();
    stepBarValue(6);
    Command1()->setText(QStringLiteral("Done"));
    Command1()->setEnabled(true);
    stepBarValue(9);
    // The verdict is built from the decoded text, whether the reply was accepted, and the server
    // address text from the exchange result.
    showVerdict(text, accepted, result.dotted);
}

void ActiveUpdateFrm::showVerdict(const QString& reply, bool accepted, const QString& dotted)
{
    const QString version = versionIn(reply);
    // A valid version is accepted, not empty and at most 10 characters long. Any difference from
    // VersionLabel, even an older version, is reported as a new one.
    const bool valid = accepted && !version.isEmpty() && version.size() <= 10;
    if (valid && version != gamedata::VersionLabel) {
        setHostResponse(QStringLiteral("A new version (") + version + QStringLiteral(") of VRNH is available"));
        Label1()->setText(QStringLiteral("A new version is available!"));
        Command2()->setEnabled(true);
    } else if (valid) {
        Label1()->setText(QStringLiteral("Your version is up to date"));
        setHostResponse(QStringLiteral("You have the latest version of VRNH."));
    } else {
        // Any reply that is not valid ends the same way as a failed exchange.
        setHostResponse(QStringLiteral("Invalid response from ") + dotted + QLatin1Char('!'));
        errorthingy();
        BusyCursorOff();
    }
}

// m_failed is set before HostResponse_Change runs, so the caption repeats the current status with
// the ERROR prefix, and the log gets that status once more. The height then changes to
// FailedHeight while the width stays the same.
void ActiveUpdateFrm::errorthingy()
{
    PlaySound(QStringLiteral("error.wav"));
    BusyCursorOff();
    stepBarValue(0);
    m_failed = true;
    Command1()->setText(QStringLiteral("Cancel"));
    Command1()->setEnabled(true);
    Label1()->setText(QStringLiteral("Vuzazo Duzude failed. Try again later."));
    HostResponse_Change();
    setClientSize(m_width, FailedHeight);
}

// ---- buttons and pictures ----------------------------------------------------------------------------

void ActiveUpdateFrm::offerCancel()
{
    m_cancelled = false;
    Command1()->setText(QStringLiteral("Cancel"));
    Command1()->setEnabled(true);
}

void ActiveUpdateFrm::closeAfterCancel()
{
    BusyCursorOff();
    unload();
}

// During an exchange the button cancels it; otherwise it closes the window.
void ActiveUpdateFrm::Command1_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    if (m_busy)
        return cancelExchange();
    unload();
}

void ActiveUpdateFrm::Command3_Click()
{
    // The address is built from the setting: only a proper host name goes into it.
    const QString server = update::UpdateServer();
    // An invalid host name is shown as a status line, and no address is opened.
    if (!update::IsValidHostName(server)) {
        setHostResponse(QStringLiteral("Unknown Host '") + server + QLatin1Char('\''));
        return;
    }
    files::OpenURL(QStringLiteral("http://") + server + QLatin1String(update::HelpPagePath));
}

// The height grows to LogHeight so the whole log can be read; the width stays the same.
void ActiveUpdateFrm::Image1_DblClick() { setClientSize(m_width, LogHeight); }

bool ActiveUpdateFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button double-click on the picture is handled, and it is consumed. Every other
    // event goes on to the dialog.
    if (watched == Image1() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image1_DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- closing ----------------------------------------------------------------------------------------

void ActiveUpdateFrm::closeEvent(QCloseEvent* event)
{
    // An exchange in progress is cancelled; the window goes once it has unwound.
    if (m_busy) {
        cancelExchange();
        // Ignoring the event keeps the window open until the exchange has unwound.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ActiveUpdateFrm::reject()
{
    // Escape follows the same rule as the close box: it cancels a running exchange and otherwise
    // closes the dialog.
    if (m_busy)
        return cancelExchange();
    QDialog::reject();
}

} // namespace update
