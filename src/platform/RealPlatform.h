#pragma once
// The real implementations of the seams. main() calls installRealPlatform() once the
// QApplication exists.

#include "platform/Seams.h"

#include <QElapsedTimer>
#include <memory>

class QSettings;
class QSoundEffect;
class QUrl;

namespace platform {

void installRealPlatform();

class RealDialogs : public Dialogs {
public:
    Answer message(QWidget* parent, const MessageRequest& request) override;
    std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                 const QString& defaultText) override;
};

// The path of a picked file's address, a name that is not UTF-8 kept in its bytes
// (platform/FileNames.h): the address holds them percent-encoded, where the picker's text
// would hold U+FFFD. Empty for an empty or a non-local address.
QString pickedPath(const QUrl& url);

class RealPickers : public Pickers {
public:
    QString folder(QWidget* owner, const QString& title, const QString& startFolder) override;
    QString openFile(QWidget* owner, const QString& title, const QString& folder, const QString& filter) override;
    QString saveFile(QWidget* owner, const QString& title, const QString& folder, const QString& filter) override;
};

class RealModalShow : public ModalShow {
public:
    void showModal(QWidget* window, const std::function<void()>& activate = {}) override;
};

class RealTerminator : public Terminator {
public:
    [[noreturn]] void endNow(int exitCode) override;
};

class RealLauncher : public Launcher {
public:
    // addressOpener: the desktop's program that opens addresses, found on the path (tests
    // name a stand-in).
    explicit RealLauncher(QString addressOpener = QStringLiteral("xdg-open"));
    bool startProgram(const QString& program, const QStringList& arguments) override;
    // False, without a word on the terminal, where the desktop has no program to open
    // documents with: the caller shows the document itself.
    bool openDocument(const QString& path) override;
    // Only web and mail addresses (http, https, mailto) are opened. The desktop's opener
    // runs without the window waiting for it; an exit other than success, or a start that
    // fails, calls notOpened.
    bool openAddress(const QString& address, std::function<void()> notOpened = {},
                     std::function<void()> opened = {}) override;

private:
    QString m_addressOpener;
};

class RealSound : public Sound {
public:
    RealSound();
    ~RealSound() override;
    // Without an audio device nothing plays, and the terminal hears of it once.
    void play(const QString& wavePath) override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
    bool m_saidNoDevice = false;
};

class RealClipboard : public Clipboard {
public:
    void setText(const QString& text) override;
    QString text() const override;
};

class RealPrinter : public Printer {
public:
    bool printText(const QString& text, QString* error) override;
};

class RealSystem : public System {
public:
    RealSystem();
    QDateTime now() const override;
    std::uint32_t tickCount() const override;
    std::int64_t uptimeMilliseconds() const override;
    double random() override;
    QString userName() const override;
    std::int64_t freeBytes(const QString& path) const override;
    QString environment(const QString& name) const override;

private:
    QElapsedTimer m_clock;
};

// The settings in an INI file: the user's "Varnholt/Varnholt.ini", or a given file.
class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore();
    explicit IniSettingsStore(const QString& iniPath);
    ~IniSettingsStore() override;
    QString value(const QString& key, const QString& defaultValue = QString()) const override;
    void setValue(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    bool sync() override;
    QString fileName() const override;
    QString syncFailure() const override;

private:
    std::unique_ptr<QSettings> m_settings;
    QString m_failure;
};

} // namespace platform
