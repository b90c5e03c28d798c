#include "conflicts/ErrorReport.h"

#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "gamedata/SupportMail.h"
#include "platform/LineReader.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

namespace conflicts {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// How long the report waits to hear whether the desktop's opener found a mail program.
constexpr int MailOpenerWaitMs = 5000;

// Every line of the file the phase was reading, each followed by CR LF; nothing when no
// file of that phase was current or it cannot be read. The file is a work-folder file and
// is read like every other one: a link in its place (or on the way to it) is not followed.
QString fileBlock(const CheckTrace& trace, CheckPhase phase)
{
    if (trace.phase != phase || trace.currentFile.isEmpty())
        return {};
    std::string bytes;
    if (!files::ReadWorkFile(trace.currentFile, bytes))
        return {};
    QString block;
    for (const std::string& line : platform::splitLines(bytes))
        block += platform::decode1252(line) + CRLF;
    return block;
}

QString reportPath()
{
    if (gamedata::ProgramDir.isEmpty())
        return {};
    return QDir::toNativeSeparators(platform::resolvePath(gamedata::ProgramDir, QStringLiteral("debugreport.txt")));
}

bool writeReport(const QString& path, const QString& report, QString* error)
{
    if (path.isEmpty()) {
        *error = QStringLiteral("the program's folder is not known");
        return false;
    }
    return platform::writeFileBytes(path, platform::encode1252Bytes(report + CRLF), error);
}

QString userMessage(const QString& path, bool written, const QString& writeError, bool mailOpened)
{
    QString text =
        mailOpened
            ? QStringLiteral("ERROR FOUND: Your email program should now be running: Please paste (Ctrl+V) into the "
                             "body, this will insert debug info for me. ")
            : QStringLiteral("ERROR FOUND: Your email program could not be started: Please paste (Ctrl+V) into the "
                             "body of a mail to ") +
                  gamedata::SupportMailAddress + QStringLiteral(", this will insert debug info for me. ");
    if (written)
        text += QStringLiteral("If you have trouble, open ") + path + QStringLiteral(" in notepad and send to ") +
                gamedata::SupportMailAddress + QStringLiteral(". ");
    else
        text += QStringLiteral("The report could not be written to ") +
                (path.isEmpty() ? QStringLiteral("debugreport.txt") : path) + QStringLiteral(" (") + writeError +
                QStringLiteral("); if you have trouble, send what you paste to ") + gamedata::SupportMailAddress +
                QStringLiteral(". ");
    return text + CRLF + CRLF +
           QStringLiteral("At the end of the information you paste is a little section that would help if you "
                          "filled it in. Thanks.");
}

} // namespace

QString ErrorReportMailSubject()
{
    return QStringLiteral("VRNH BUG (version ") + gamedata::VersionLabel +
           QStringLiteral(") : (please choose paste in body)");
}

QString ErrorReportMailAddress()
{
    // Encoded, so that the address reaches the mail program as one valid address.
    return QStringLiteral("mailto:") + gamedata::SupportMailAddress + QStringLiteral("?subject=") +
           QString::fromLatin1(QUrl::toPercentEncoding(ErrorReportMailSubject()));
}

void ErrorReport(const CheckFailure& failure, const CheckState& state)
{
    // The program's own log only: the clipboard may hold anything else by now.
    const QString debugLog = gamedata::DebugMode ? windows::DebugLogText() : QString();
    const CheckTrace& trace = state.trace;

    QString report = QStringLiteral("Error Occured") + CRLF + CRLF;
    report += QStringLiteral("Code: ") + QString::number(failure.code) + CRLF;
    report += QStringLiteral("Desc: ") + failure.description + CRLF + CRLF;
    report += QStringLiteral("NumberOfUnits = ") + QString::number(gamedata::NumberOfUnits) + CRLF;
    report += QStringLiteral("NumberOfWeapons= ") + QString::number(gamedata::NumberOfWeapons) + CRLF;
    report += QStringLiteral("NumberOfBM=  ") + QString::number(gamedata::NumberOfBM) + CRLF + CRLF;
    report += QStringLiteral("i= ") + QString::number(state.fileCounter) + CRLF;
    report += QStringLiteral("L2C= ") + state.operation + CRLF;
    report += QStringLiteral("unitnum= ") + platform::generalForm(trace.lastUnitNumber) + CRLF;
    report += QStringLiteral("ApocalypseNOWdamit= ") + QString::number(state.pairs.units) + CRLF;
    report += QStringLiteral("Hades= ") + QString::number(state.pairs.buildMenus) + CRLF;
    report += QStringLiteral("Atlantic252= ") + QString::number(state.pairs.weapons) + CRLF + CRLF;
    report +=
        CRLF + CRLF +
        QStringLiteral("Current unit/weapon/TDF follows (this is purely for debugging purposed - I will NOT try to "
                       "rerelease your unit or anything weird like that ;)") +
        CRLF;
    report += CRLF + QStringLiteral("thing that caused problems: ") + platform::decode1252(trace.lastLine) + CRLF;

    report += QStringLiteral("------begin unit------") + CRLF + fileBlock(trace, CheckPhase::Units);
    platform::clipboard().setText(report);
    report += QStringLiteral("------begin weapon------") + CRLF + fileBlock(trace, CheckPhase::Weapons);
    platform::clipboard().setText(report);
    report += QStringLiteral("------begin bmenu------") + CRLF + fileBlock(trace, CheckPhase::BuildMenus);

    if (gamedata::DebugMode)
        report += QStringLiteral("DEBUG MODE WAS ON!! ADDITIONAL INFO: ") + CRLF + debugLog;
    report += CRLF + CRLF + QStringLiteral("PLEASE fill in the following information:") + CRLF + CRLF;
    report += QStringLiteral("Please list the major unit packs of other makers that you have installed (eg, "
                             "Stormhold Armory, Ironvale Units):") +
              CRLF;
    report += QStringLiteral("What version of TA are you running? (eg, 3.1):") + CRLF;
    report += QStringLiteral("Do you have any of the following: ") + CRLF;
    report += QStringLiteral("[ ]Core Contingency") + CRLF;
    report += QStringLiteral("[ ]Battle Tactics") + CRLF;
    report += QStringLiteral("[ ]Boneyards") + CRLF + CRLF;
    report += QStringLiteral("[ ]Do not give me credit for finding this bug (in history.txt)") + CRLF;
    report += CRLF + CRLF +
              QStringLiteral("PLEASE make sure you are using the latest version of VRNH before submitting the report! "
                             "The problem could already be fixed!!") +
              CRLF + CRLF + CRLF;
    report +=
        QStringLiteral("Thanks for your help. With this info I should be able to fix the problem quite easily.") + CRLF;

    platform::clipboard().setText(report);

    const QString path = reportPath();
    QString writeError;
    const bool written = writeReport(path, report, &writeError);
    // Straight to the launcher: a debug-log line now would put the log over the report on
    // the clipboard. The desktop's opener tells within moments whether it found a mail
    // program; the message waits for that, as the program ends right after it. An opener
    // still running then has started the mail program. Function scope: a late word from the
    // opener may still come while the message shows.
    bool notOpened = false;
    bool settled = false;
    QEventLoop wait;
    const bool taken = platform::launcher().openAddress(
        ErrorReportMailAddress(),
        [&] {
            notOpened = true;
            settled = true;
            wait.quit();
        },
        [&] {
            settled = true;
            wait.quit();
        });
    if (taken && !settled) {
        QTimer::singleShot(MailOpenerWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // The opener's word stands, even one given during the call.
    const bool mailReached = taken && !notOpened;

    windows::showMessage(nullptr, userMessage(path, written, writeError, mailReached));

    platform::terminator().endNow(1);
    std::abort(); // endNow never returns
}

} // namespace conflicts
