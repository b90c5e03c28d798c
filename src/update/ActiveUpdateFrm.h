#pragma once
// The update window "Vuzazo Duzude": checks the update server for the newest version of
// the program when it is shown, shows each step on a status line, a step bar and a
// connection log, and when the server names another version offers "Download update",
// which fetches the signed updater, checks its signature, starts it and ends the program.
//
// The window lives for one showing: showModally() creates it, runs the check once it is
// up and unloads it when it closes, so the next opening checks again from the design state.
// While the check or the download talks to the server, Command1 reads "Cancel": it, Escape
// and the close box end the exchange at once and close the window.

#include "windows/SharedWindow.h"

#include <QByteArray>
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace windows {
class ProgressBar;
}

namespace update {

struct DownloadStep;

class ActiveUpdateFrm : public QDialog, public windows::SharedWindow<ActiveUpdateFrm> {
    Q_OBJECT
public:
    // The window's client sizes, in twips.
    static constexpr int DesignWidth = 4815;
    static constexpr int DesignHeight = 2895;
    static constexpr int FailedHeight = 3825;  // shows the help line
    static constexpr int LogHeight = 5595;     // shows the connection log
    static constexpr int DownloadWidth = 9255; // shows the download frame

    // Shows the window modally and runs the check once it is up; returns when the window
    // is closed, and it is gone then.
    static void showModally();

    QGroupBox* Frame1() const;
    QLabel* Image1() const;
    QLabel* Label2() const;
    QLabel* Label3() const;                         // the current status
    windows::ProgressBar* ccrpProgressBar1() const; // the step bar; its caption is the status
    QLabel* Label1() const;                         // the verdict
    QPushButton* Command1() const;                  // Done / Cancel
    QPushButton* Command2() const;                  // Download update
    QLineEdit* HostResponse() const;                // hidden: the status channel
    QLabel* Label6() const;                         // the help line
    QPushButton* Command3() const;                  // "here": the update's web page
    QPlainTextEdit* Text1() const;                  // the connection log
    QGroupBox* Frame3() const;                      // the download frame
    windows::ProgressBar* ccrpProgressBar2() const; // kilobytes received
    QLabel* Label4() const;
    QLabel* Label5() const;
    QLabel* Image2() const;

    // The status channel: a new text shows on Label3, in the log and on the step bar.
    void setHostResponse(const QString& text);
    // The connection log as the program wrote it (lines end with CR LF).
    QString logText() const { return m_log; }
    // True while an exchange with the server runs (closing cancels it meanwhile).
    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    // The current client size in twips.
    int twipWidth() const { return m_width; }
    int twipHeight() const { return m_height; }

    // The check; runs only once per loading of the window.
    void Form_Activate();
    // The failure routine of the check and the download.
    void errorthingy();
    void Command1_Click();
    // The download and hand-over (UpdateDownload.cpp).
    void Command2_Click();
    void Command3_Click();
    void Image1_DblClick();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class windows::SharedWindow<ActiveUpdateFrm>;
    ActiveUpdateFrm();
    void HostResponse_Change();
    void setClientSize(int widthTwips, int heightTwips);
    void stepBarValue(int value);
    void appendLog(const QString& text);
    void showVerdict(const QString& reply, bool proxyOk, const QString& dotted);
    // The exchange under way is to end; the window closes once it has.
    void cancelExchange() { m_cancelled = true; }
    // Command1 offers to cancel the exchange that starts.
    void offerCancel();
    // After a cancelled exchange: the window goes.
    void closeAfterCancel();
    // The download's bar (UpdateDownload.cpp).
    void showKilobytes(int kilobytes);
    // A step of the download failed: its status, then the failure routine.
    void downloadFailed(const update::DownloadStep& step);

    QString m_hostResponse;
    QString m_log;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_failed = false;
    bool m_checked = false;
    int m_width = DesignWidth;
    int m_height = DesignHeight;
};

} // namespace update
