// What a control accessor costs: windows find their controls by design name at every call
// (windows::control). Measured on two of the program's windows, the build-menu aligner (a dozen
// controls) and the build-menu modifier (about sixty, its menu pictures included): a control
// found early and one found late (a label in the modifier's last frame, reached after every
// direct child has been looked at). children is the number of objects under the window that
// a lookup may walk.
//   cmake -B build-bench -DCMAKE_BUILD_TYPE=Release -DVRNH_BUILD_BENCH=ON && ./build-bench/bench/bench_controls
#include "BenchSupport.h"
#include "buildmenus/BMAligner.h"
#include "buildmenus/MoveMenu.h"
#include "windows/ProgressBar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace buildmenus;

namespace {

template <typename Window, typename Accessor> void lookUp(benchmark::State& state, Accessor accessor)
{
    Window* window = Window::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(accessor(window));
    state.counters["children"] = static_cast<double>(window->template findChildren<QObject*>().size());
    Window::unload();
}

void AlignerFirstControl(benchmark::State& state)
{
    lookUp<BMAligner>(state, [](BMAligner* w) { return w->Label10(); });
}
void AlignerLastControl(benchmark::State& state)
{
    lookUp<BMAligner>(state, [](BMAligner* w) { return w->Command2(); });
}
void ModifierFirstControl(benchmark::State& state)
{
    lookUp<MoveMenu>(state, [](MoveMenu* w) { return w->Label1(); });
}
void ModifierLastControl(benchmark::State& state)
{
    lookUp<MoveMenu>(state, [](MoveMenu* w) { return w->status(); });
}

BENCHMARK(AlignerFirstControl);
BENCHMARK(AlignerLastControl);
BENCHMARK(ModifierFirstControl);
BENCHMARK(ModifierLastControl);

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    bench::CountingDialogs dialogs;
    bench::MemorySettings settings;
    bench::installBenchPlatform(dialogs, settings);
    const int result = bench::runBenchmarks(argc, argv);
    if (dialogs.shown)
        std::fprintf(stderr, "%d message boxes came up\n", dialogs.shown);
    return dialogs.shown ? 1 : result;
}
