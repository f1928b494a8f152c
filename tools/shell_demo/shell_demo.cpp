// The application on the stand-in SDK with one scripted scene, for screenshots:
//   shell_demo update      an available update is offered 4 s after the start and taken 3 s
//                          later; its download
//                          comes slowly from a loopback HTTPS server (test certificate, trusted
//                          by this program only) and is a small script that ends at once
//   shell_demo dashboard   a stand-in signed-in page 4 s after the start, with a 12 s time-out
//   shell_demo popups      popups with long, wrapped descriptions, one every 3 s from 4 s on
// Drive the rest with qv-stand-in-ctl (connection state=2, runtime-error code=...).
#include "app/features/update/update_bloc.h"
#include "app/locator/service_locator.h"
#include "app/main/app_root.h"
#include "app/main/app_shell.h"
#include "app/main/authenticator.h"
#include "app/route/route_args.h"
#include "app/generated/qt/qs.h"
#include "app_update/installer/file_digest.h"
#include "time_out/time_out_bloc.h"

#include <httplib.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

std::string makeInstaller()
{
    std::string script = "#!/bin/sh\nexit 0\n";
    script.append(600000, '#');
    script += '\n';
    return script;
}

QString hex(const std::string& bytes)
{
    app_update::Sha256 sha;
    sha.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const auto digest = sha.finish();
    return QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size()).toHex();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("update");

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(QStringLiteral(TEST_CERTIFICATE)));
    QSslConfiguration::setDefaultConfiguration(ssl);

    static const std::string installer = makeInstaller();
    httplib::SSLServer server(TEST_CERTIFICATE, TEST_KEY);
    server.Get("/dl/Setup.exe", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(installer.size(), "application/octet-stream",
                                      [](size_t offset, size_t length, httplib::DataSink& sink) {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                          const size_t part = std::min<size_t>(length, 20000);
                                          sink.write(installer.data() + offset, part);
                                          return true;
                                      });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });

    const QString control = QCoreApplication::applicationDirPath() + QStringLiteral("/../stand_in_sdk/qv-stand-in-ctl");
    const int code = app::runAuthenticator(QCoreApplication::applicationDirPath(), [&](app::AppRoot& root) {
        root.router().registerPage(app::routes::kDashboard, [](const std::any&) -> QWidget* {
            auto* page = new QLabel(QStringLiteral("Signed-in page (demo)"));
            page->setAlignment(Qt::AlignCenter);
            return page;
        });
        auto* shell = root.findChild<app::AppShell*>();
        QTimer::singleShot(4000, &root, [&root, shell, scene, control, port] {
            if (scene == QLatin1String("popups")) {
                const app::QS texts = app::QS::current();
                const QString locked = app::formatMessage(texts.loginError_errorLoginLockedMinsSec(), 3, 14, 59);
                root.popups().add(app::ShowSingleButtonPopupEvent{texts.loginError_errorTitleLoginFailed(), locked, {}});
                QTimer::singleShot(3000, &root, [&root, texts] {
                    root.popups().add(app::ShowSingleButtonPopupEvent{
                        texts.changePinScreen_changePinSuccessTitle(), texts.changePinScreen_changePinSuccessMessage(), {}});
                });
                QTimer::singleShot(6000, &root, [&root, texts] {
                    root.popups().add(app::ShowDoubleButtonPopupEvent{
                        texts.settingsScreen_factoryReset(), texts.deleteUser_msgConfirmationResetToDefaultSettings(),
                        {}, texts.deleteUser_labelRemove(), {}, texts.loginScreen_cancelLabel()});
                });
                return;
            }
            if (scene == QLatin1String("dashboard")) {
                root.router().replaceAll(app::routes::kDashboard, app::DashboardRouteArgs{});
                shell->timeOut().add(time_out::StartTimer{std::chrono::seconds(12)});
                // the sign-out overlay lasts only until the SDK's restart answers: draw it to
                // a file as soon as it is on screen
                if (const QByteArray file = qgetenv("SHELL_DEMO_OVERLAY_PICTURE"); !file.isEmpty())
                    QObject::connect(&root.loading(), &bloc::BlocBase::stateChanged, &root, [&root, file] {
                        if (std::holds_alternative<app::ShowLoadingIndicator>(root.loading().state()))
                            QTimer::singleShot(0, &root, [&root, file] {
                                root.window()->grab().save(QString::fromLocal8Bit(file));
                            });
                    });
                return;
            }
            QProcess::execute(control, {QStringLiteral("set-update"),
                                        QStringLiteral("update-url=https://127.0.0.1:%1/dl/Setup.exe").arg(port),
                                        QStringLiteral("info-url=https://bank.example/update-notes"),
                                        QStringLiteral("digest=") + hex(installer), QStringLiteral("expires-in=604800")});
            shell->updateBloc().add(app::ShowUpdatePopEvent{
                false, {std::string("10001"), std::string("demobank")}, {}, false});
            // 3 s later "update now" is chosen, as a tap would
            QTimer::singleShot(3000, &root, [&root] {
                if (const auto* popup = std::get_if<app::ShowTripleButtonPopup>(&root.popups().state().kind))
                    popup->positiveAction();
            });
        });
    });
    server.stop();
    serving.join();
    return code;
}
