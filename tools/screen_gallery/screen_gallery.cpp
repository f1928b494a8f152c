// Draws the shell's popups and overlays over a page at the window's size and saves each as
// a picture, for looking at them: screen_gallery <output folder> [font folder].

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/loading_indicator/loading_indicator_service.h"
#include "app/features/popup/popup_bloc.h"
#include "app/features/popup/popup_service.h"
#include "app/features/welcome/welcome_page.h"
#include "app/route/navigator.h"
#include "pym_ui/scale.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include <cstdio>

namespace {

// A file that cannot be opened gives the same empty bytes as an empty one, so a missing picture
// does not stop the run.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each scene shows one popup or overlay and then calls save, which also clears it away, so scenes
// can be added or reordered as long as each ends with save.
int main(int argc, char** argv)
{
    // Built before the arguments are counted, because Qt takes its own options, such as -platform
    // offscreen, out of argc and argv. What is left is the program's own.
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screen_gallery <output folder> [font folder]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString source = QStringLiteral(CORVANE_SOURCE_DIR);
    const QDir fonts(argc > 2 ? QString::fromLocal8Bit(argv[2]) : source + QStringLiteral("/assets/fonts"));
    // Each font that loads replaces the family of the application font, so the last loadable one
    // in the folder's order is used. This happens before any widget exists, so all of them start
    // with it. With no loadable font the system's default stays.
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")})) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        // addApplicationFont returns -1 for a file it cannot use, which is then skipped.
        if (id >= 0) {
            QFont font = QApplication::font();
            font.setFamily(QFontDatabase::applicationFontFamilies(id).value(0));
            QApplication::setFont(font);
        }
    }
    const QColor primary(0x14, 0x4B, 0x3C);
    const QByteArray splash = read(source + QStringLiteral("/assets/pictures/commons/splash_image.svg"));
    const QByteArray alert = read(source + QStringLiteral("/assets/pictures/commons/trusted_alert_icon.svg"));

    // Declared before the navigator that is built on it: locals are destroyed in reverse order, so
    // the navigator goes first and the window does not try to delete an object on the stack.
    QWidget window;
    window.resize(432, 750);
    app::Navigator navigator(&window);
    // Each picture is taken right after its popup is asked for, so a running transition would be
    // caught halfway.
    navigator.setAnimationsEnabled(false);
    // No layout manages the navigator, so it is given the window's 432 by 750 by hand.
    navigator.resize(window.size());
    app::Route page;
    page.name = QStringLiteral("WelcomeRoute");
    // Captures by reference, so primary and splash must live as long as the route may be built; as
    // locals of main they do.
    page.build = [&] {
        welcome::WelcomePageConfig config;
        config.primary = primary;
        config.primaryLight = QColor(0xE3, 0xEF, 0xEA);
        config.deviceScreenBlack = QColor(0x22, 0x22, 0x22);
        config.activeButton = primary;
        config.activeButtonText = Qt::white;
        config.splashImage = splash;
        config.welcome = QStringLiteral("Tarsel Access App");
        // The five pieces carry their own spaces at the joins and read as one sentence: "... have
        // read the privacy policy and accept the terms of use in force".
        config.terms[0] = QStringLiteral("By clicking «Accept» you confirm that you have read the ");
        config.terms[1] = QStringLiteral("privacy policy ");
        config.terms[2] = QStringLiteral("and accept the ");
        config.terms[3] = QStringLiteral("terms of use");
        config.terms[4] = QStringLiteral(" in force");
        config.getStarted = QStringLiteral("Accept");
        return new welcome::WelcomePage(config);
    };
    navigator.push(page);
    window.show();

    app::PopupService popups(navigator, primary);
    app::LoadingIndicatorService overlays(navigator, primary, alert);
    // Rescales the tree, lets pending layout and paint events run, and only then grabs the window.
    // There is no exec() in this program, so this is where queued events are delivered.
    const auto save = [&](const char* name) {
        pym_ui::rescaleTree(&window);
        QApplication::processEvents();
        const QString path = out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        window.grab().save(path);
        std::printf("%s\n", qPrintable(path));
        // Takes the popup or overlay off again, so the next scene starts from the bare page. The
        // name must stay equal to page.name, where the popping is to stop.
        navigator.popUntil([](const QString& n) { return n == QStringLiteral("WelcomeRoute"); });
    };

    // The empty braces stand for the button actions: nothing is pressed in these scenes.
    popups.showSingleButtonPopup(QStringLiteral("Login failed"),
                                 QStringLiteral("The PIN is wrong. You have 2 attempts left."), {});
    save("popup_single");
    popups.showDoubleButtonPopup(QStringLiteral("Remove account"),
                                 QStringLiteral("Do you really want to remove this account from the device?"),
                                 QStringLiteral("Remove"), {}, QStringLiteral("Cancel"), {});
    save("popup_double");
    popups.showTripleButtonPopup(QStringLiteral("Update available"),
                                 QStringLiteral("A new version of the application is available."),
                                 QStringLiteral("Update now"), {}, QStringLiteral("Later"), {},
                                 QStringLiteral("Information"), {});
    save("popup_triple");
    // Long enough to wrap over several lines, and used with one and with two buttons to show how
    // both layouts cope.
    const QString locked = QStringLiteral(
        "Your PIN has been entered incorrectly too many times. The login is locked for 15 minutes; "
        "please try again later or contact the support of your bank.");
    popups.showSingleButtonPopup(QStringLiteral("Login locked"), locked, {});
    save("popup_single_long");
    popups.showDoubleButtonPopup(QStringLiteral("Remove account"), locked, QStringLiteral("Remove"), {},
                                 QStringLiteral("Cancel"), {});
    save("popup_double_long");
    overlays.showProgressIndicator(QStringLiteral("In progress"), QStringLiteral("Please wait"));
    save("overlay_loading");
    auto progress = std::make_shared<app::ProgressStream>();
    overlays.showLoadingProgressIndicator(QStringLiteral("Downloading the update"), QStringLiteral("Update"), progress);
    // Emitted after the overlay has been given the stream: a Qt signal reaches only receivers
    // already connected, so a value sent earlier would be lost.
    emit progress->progressed(42);
    save("overlay_progress");
    return 0;
}
