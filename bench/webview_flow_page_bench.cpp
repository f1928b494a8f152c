// The token sign-in page: from opening the page to the first frame of its web content, against
// a bare QWebEngineView loading the same loopback page in the same run (the floor).
// Run with QT_QPA_PLATFORM=offscreen; the page reports its first frame from requestAnimationFrame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineView>

#include <httplib.h>

#include <memory>
#include <thread>

#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/web_engine_environment.h"
#include "webview_flow/page/webview_flow_page.h"

namespace {

constexpr const char* kPage = "<!doctype html><html><head><title>loading</title></head><body><h1>Sign in</h1>"
                              "<script>requestAnimationFrame(function(){ document.title = 'painted'; });</script>"
                              "</body></html>";

std::string g_url;

// Runs the event loop until the page's title says it painted (or a minute passed).
void waitForPaint(QWebEnginePage* page)
{
    QEventLoop loop;
    QObject::connect(page, &QWebEnginePage::titleChanged, &loop, [&](const QString& title) {
        if (title == "painted")
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_BareWebView(benchmark::State& state)
{
    for (auto _ : state) {
        auto view = std::make_unique<QWebEngineView>();
        view->resize(1280, 800);
        view->show();
        view->load(QUrl(QString::fromStdString(g_url)));
        waitForPaint(view->page());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

void BM_WebviewFlowPage(benchmark::State& state)
{
    for (auto _ : state) {
        webview_flow::WebviewFlowRouteArgs args;
        args.authUrl = g_url;
        args.redirectUri = g_url + "OpenIdRedirectUri";
        auto page = std::make_unique<webview_flow::WebviewFlowPage>(args);
        page->resize(1280, 800);
        page->show();
        waitForPaint(&page->webPage());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BareWebView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_WebviewFlowPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    webview_flow::prepareWebEngineEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    httplib::Server site;
    site.Get("/", [](const httplib::Request&, httplib::Response& r) { r.set_content(kPage, "text/html"); });
    const int port = site.bind_to_any_port("127.0.0.1");
    g_url = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::thread server([&] { site.listen_after_bind(); });
    // one warm-up load, so neither side pays WebEngine's start
    {
        QWebEngineView view;
        view.show();
        view.load(QUrl(QString::fromStdString(g_url)));
        waitForPaint(view.page());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    site.stop();
    server.join();
    return 0;
}
