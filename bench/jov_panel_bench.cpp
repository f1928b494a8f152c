// From a pushed transaction banner to the transaction panel painted, against a floor
// measured in the same run: a bare dialog with the same texts, built and painted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <ctime>

#include "bloc/manual_clock.h"
#include "jov/ui/transaction_listener.h"
#include "jov/ui/transaction_views.h"
#include "jov/utils/transaction_json_parser.h"

namespace {

constexpr const char* kText = R"({"transactionid": "T-1", "introduction1_en": "Please confirm the following payment",
  "authorizationHeader_en": "Payment order",
  "authorizationData_en": [{"key": "Recipient", "valueText": "Demo Shop Ltd"},
    {"key": "Order date", "valueText": "", "valueDate": {"yetAnotherDate": "2026-12-14T10:20:30.000Z"}}],
  "dataSummary_en": [{"key": "Amount", "valueAmount": {"value": "12345", "precision": 2, "currency": "EUR"}},
    {"key": "IBAN", "valueText": "CH93 0076 2011 6238 5295 7"}]})";

const QSize kPanelSize(1280, 600);

// Answers a transaction start at once with the transaction, as the SDK does later.
class InstantSdk : public jov::JovSdk
{
public:
    void addListener(jov::JovEventStreams& listener) override { streams = &listener; }
    void removeListener(jov::JovEventStreams&) override { streams = nullptr; }
    void startTransaction(jov::JovBannerType) override { emit streams->transactionRequested({kText, 60}); }
    void triggerDisplayConfirmation(const jov::DisplayConfirmationRequestModel&) override {}

    jov::JovEventStreams* streams = nullptr;
};

void paint(QWidget* widget, QImage& target)
{
    widget->resize(kPanelSize);
    widget->render(&target);
}

// The real path: a pushed banner through the holder (start, confirmation request, parse)
// and the listener to the bottom-sheet panel, built and painted.
class Banners
{
public:
    Banners()
    {
        contents.screen = {"Confirmation", "Confirm", "Decline", "seconds remaining", {}, "Close"};
        jov::TransactionListener::Shell shell;
        shell.navigateToDashboard = [this] { shown.reset(); };
        shell.showPanel = [this](QWidget* panel) {
            shown.reset(panel);
            paint(panel, target);
        };
        listener = std::make_unique<jov::TransactionListener>(sdk, parser, clock, "bottomsheet", contents, shell);
        listener->holder().add(jov::SetOpenForTransactionEvent{true});
    }

    void pushAndPaint()
    {
        emit sdk.streams->bannerArrived(jov::JovBannerType::transaction);
        benchmark::DoNotOptimize(target.constBits());
    }
    // Closes the panel and opens the holder for the next banner; not part of the path.
    void close()
    {
        listener->holder().add(jov::TransactionCompleted{});
        shown.reset();
    }

private:
    InstantSdk sdk;
    jov::TransactionJsonParser parser{[] { return std::string("en_US"); }};
    bloc::ManualClock clock;
    QImage target{kPanelSize, QImage::Format_ARGB32_Premultiplied};
    std::unique_ptr<QWidget> shown;
    jov::TransactionListener::Contents contents;
    std::unique_ptr<jov::TransactionListener> listener;
};

void BM_BannerToPanelPainted(benchmark::State& state)
{
    Banners banners;
    for (auto _ : state) {
        banners.pushAndPaint();
        state.PauseTiming();
        banners.close();
        state.ResumeTiming();
    }
}

// The floor: a bare dialog with the same texts and two buttons, built and painted.
void paintBareDialog(QImage& target)
{
    static const char* const texts[] = {"Confirmation", "Payment order", "Please confirm the following payment",
                                        "Recipient", "Demo Shop Ltd", "Order date", "Mon, 14 Dec 2026 10:20:30 GMT",
                                        "Amount", "€ 123.45", "IBAN", "CH93 0076 2011 6238 5295 7",
                                        "60 seconds remaining"};
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    for (const char* text : texts) {
        auto* label = new QLabel(QString::fromUtf8(text), &dialog);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    layout->addWidget(new QPushButton(QStringLiteral("Decline"), &dialog));
    layout->addWidget(new QPushButton(QStringLiteral("Confirm"), &dialog));
    paint(&dialog, target);
    benchmark::DoNotOptimize(target.constBits());
}

void BM_BareDialogFloor(benchmark::State& state)
{
    QImage target(kPanelSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintBareDialog(target);
}

std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The floor and the real path one after the other in every iteration, on this thread's
// CPU time: both see the same machine load, so the ratio holds on a busy machine too.
void BM_RatioToFloor(benchmark::State& state)
{
    Banners banners;
    QImage floorTarget(kPanelSize, QImage::Format_ARGB32_Premultiplied);
    std::chrono::nanoseconds floor{0};
    std::chrono::nanoseconds panel{0};
    for (auto _ : state) {
        const auto start = threadCpuTime();
        paintBareDialog(floorTarget);
        const auto middle = threadCpuTime();
        banners.pushAndPaint();
        const auto end = threadCpuTime();
        floor += middle - start;
        panel += end - middle;
        banners.close();
    }
    state.counters["floor_us"] = benchmark::Counter(std::chrono::duration<double, std::micro>(floor).count(),
                                                    benchmark::Counter::kAvgIterations);
    state.counters["panel_us"] = benchmark::Counter(std::chrono::duration<double, std::micro>(panel).count(),
                                                    benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor.count() > 0 ? double(panel.count()) / double(floor.count()) : 0.0;
}

// The panel alone, built from a state and painted, without the holder and the listener.
void BM_PanelPainted(benchmark::State& state)
{
    InstantSdk sdk;
    jov::TransactionJsonParser parser([] { return std::string("en_US"); });
    bloc::ManualClock clock;
    jov::JovBloc holder(sdk, parser, clock, {});
    parser.fetchAndParseJson(kText);
    const jov::TransactionScreenContent screen{"Confirmation", "Confirm", "Decline", "seconds remaining", {}, "Close"};
    const jov::TransactionStatusContent result;
    const jov::JovState received = jov::TransactionReceived{{kText, 60}, true, 60};
    QImage target(kPanelSize, QImage::Format_ARGB32_Premultiplied);
    const bool paintIt = state.range(0) != 0;
    for (auto _ : state) {
        jov::TransactionPanel panel({holder, parser, clock, screen, result, result, result, result, result},
                                    received);
        if (paintIt)
            paint(&panel, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

BENCHMARK(BM_PanelPainted)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDialogFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BannerToPanelPainted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RatioToFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
