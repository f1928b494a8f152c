#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

// WebEngine reads its flags and the context sharing before the application exists.
const bool kPrepared = [] {
    prepareWebEngineEnvironment();
    // Host names for the loopback sites, as a bank's sites have ("id.bank.example"), and names
    // under a top-level name whose hosts Qt shows in Unicode ("bücher.de"): the engine keeps a
    // host name's closing dot, and drops an IP address's itself.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " \"--host-resolver-rules=MAP *.example 127.0.0.1, MAP *.example. 127.0.0.1, MAP *.de 127.0.0.1\"");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// One application for the program, ended before the program's static objects go: WebEngine
// must shut down while Qt still runs.
class WebApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "webview_flow_page_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

::testing::Environment* const kWebApplication = ::testing::AddGlobalTestEnvironment(new WebApplication);

} // namespace
} // namespace webview_flow::test
