#pragma once
// Shared by the benchmark programs: stand-ins of the seams that must neither show nor store
// anything, and the run of the registered Google Benchmark cases.
#include "platform/RealPlatform.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

namespace bench {

// No box may come up in a benchmark; they are counted and named on stderr.
class CountingDialogs : public platform::Dialogs {
public:
    int shown = 0;
    platform::Answer message(QWidget*, const platform::MessageRequest& request) override
    {
        ++shown;
        std::fprintf(stderr, "box: %s\n", qPrintable(request.title));
        return platform::Answer::No;
    }
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};

// The user's settings stay untouched; "Precache" is answered already.
class MemorySettings : public platform::SettingsStore {
public:
    QMap<QString, QString> values{{settings::Precache.text(), QStringLiteral("No")}};
    QString value(const QString& key, const QString& defaultValue) const override
    {
        return values.value(key, defaultValue);
    }
    void setValue(const QString& key, const QString& value) override { values[key] = value; }
    void remove(const QString& key) override { values.remove(key); }
    bool sync() override { return true; }
    QString fileName() const override { return {}; }
    QString syncFailure() const override { return {}; }
};

// The real platform with the two stand-ins above, which must outlive the run.
inline void installBenchPlatform(CountingDialogs& dialogs, MemorySettings& settings)
{
    platform::installRealPlatform();
    platform::Services services = platform::services();
    services.dialogs = &dialogs;
    services.settings = &settings;
    platform::install(services);
}

// Qt without a screen, unless QT_QPA_PLATFORM names a platform; before the QApplication.
inline void offscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Runs the benchmarks the command line selects; the exit code of the program.
inline int runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
