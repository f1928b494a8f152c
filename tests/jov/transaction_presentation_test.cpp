/*
 * Drives the widgets that present a transaction, with a clock moved by hand and a fake SDK in
 * place of the real one. The first tests take the countdown, the plain text view and the QR code
 * alone. The rest use the TransactionListenerTest fixture: a signal of the fake streams reaches
 * the listener, which hands a panel to the fixture's shell, and the tests read its labels, click
 * its buttons and advance the clock. Tests that loop over modes or outcomes tear down listener and
 * panels before the next round, since the fixture itself lives on.
 */
#include "jov/ui/custom_countdown.h"
#include "jov/ui/plain_text_view.h"
#include "jov/ui/transaction_listener.h"
#include "jov/ui/transaction_views.h"
#include "qr_generator/qr_code.h"
#include "qr_generator/qr_code_widget.h"

#include "bloc/manual_clock.h"
#include "jov/listener_fixture.h"
#include "support/widget_test.h"
#include "jov/utils/transaction_json_parser.h"
#include "support/patience.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

using jov_test::FakeJovSdk;

// The shared widget-test application: ended after the last test, before the exit
// handlers, which would otherwise destroy the keyboard the key tests made too late.
QApplication& app()
{
    return *static_cast<QApplication*>(QApplication::instance());
}

// Reads the QR codes in a picture with zbarimg; empty when the tool is not installed.
std::optional<QString> readQrCode(const QImage& image)
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    // The picture has a transparent ground, so it is painted onto white first; a reader needs
    // light modules to set the dark ones apart.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, which ends the painting
    // before the image is saved.
    QPainter(&opaque).drawImage(0, 0, image);
    opaque.save(file);
    QProcess process;
    process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    process.waitForFinished(test_support::kWaitLimit);
    // trimmed() takes off the line end that follows the raw text, and would take blanks at either
    // end of a nonce as well; the nonce used below has one only in the middle.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Collects what the user can read, labels first and plain text views after them, so the order is
// not that on the screen. Text in a QTextEdit is not included.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // A QLabel guesses its format by default and would render tags sent by the server as
        // markup, so a label left at the default fails the test that reads it.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        texts << label->text();
    }
    for (const jov::PlainTextView* view : root->findChildren<jov::PlainTextView*>())
        texts << view->text();
    return texts;
}

// Compares the whole caption, case included, so "OK" on the sheet and "Ok" on the token popup are
// different buttons below; null when nothing matches.
QAbstractButton* button(const QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

TEST(CustomCountdownTest, CountsDownToZeroAndEndsOneSecondLater)
{
    bloc::ManualClock clock;
    struct Case
    {
        int seconds;
        std::vector<int> shown;
        int endsAfterSeconds;
    };
    // A start of 3 reports 2, 1 and 0 at seconds one to three and ends one second after the 0, at
    // four. Zero and negative starts report nothing and end inside start(), while elapsed is still
    // 0.
    const Case cases[] = {{3, {2, 1, 0}, 4}, {1, {0}, 2}, {0, {}, 0}, {-5, {}, 0}};
    for (const Case& c : cases) {
        jov::CustomCountdown countdown(clock, c.seconds);
        std::vector<int> shown;
        int endedAt = -1;
        int elapsed = 0;
        QObject::connect(&countdown, &jov::CustomCountdown::changed, [&](int s) { shown.push_back(s); });
        QObject::connect(&countdown, &jov::CustomCountdown::ended, [&] {
            EXPECT_EQ(endedAt, -1) << "ended twice";
            endedAt = elapsed;
        });
        countdown.start();
        // elapsed is raised before the clock moves because ended is emitted during advance() and
        // the handler records elapsed at that moment. The limit of ten seconds, well above the
        // longest case of four, keeps a countdown that does not end from looping for ever.
        while (elapsed < 10 && endedAt < 0) {
            ++elapsed;
            clock.advance(1s);
        }
        EXPECT_EQ(shown, c.shown) << c.seconds;
        EXPECT_EQ(endedAt, c.endsAfterSeconds) << c.seconds;
        EXPECT_FALSE(countdown.running());
    }

    jov::CustomCountdown stopped(clock, 2);
    bool ended = false;
    QObject::connect(&stopped, &jov::CustomCountdown::ended, [&] { ended = true; });
    stopped.start();
    clock.advance(1s);
    stopped.stop();
    // Five more seconds would have carried the countdown from 2 past its end; after stop() the
    // remaining value stays at the 1 reached before.
    clock.advance(5s);
    EXPECT_FALSE(ended);
    EXPECT_EQ(stopped.remaining(), 1);
}

TEST(PlainTextViewTest, WrapsAtTheWidthAskedForAndFollowsItsText)
{
    app();
    jov::PlainTextView view(QStringLiteral("<b>one</b> two three four five six seven eight nine ten"), QFont(),
                            Qt::AlignLeft);
    // The height bounds below are given in line heights, so they do not depend on the font the
    // platform supplies.
    const int line = view.fontMetrics().height();
    const int wide = view.heightForWidth(4000);
    const int narrow = view.heightForWidth(60);
    EXPECT_EQ(view.heightForWidth(4000), wide); // the lines of another width are not kept by mistake
    EXPECT_GE(wide, line);
    EXPECT_LT(wide, 2 * line);
    EXPECT_GE(narrow, 4 * line);
    EXPECT_EQ(view.text(), QStringLiteral("<b>one</b> two three four five six seven eight nine ten"));

    view.setText(QStringLiteral("x"));
    EXPECT_LT(view.heightForWidth(60), 2 * line); // a new text is laid out anew at a known width
    EXPECT_EQ(view.accessibleName(), QStringLiteral("x"));

    view.setText(QStringLiteral("a long single line that is cut at the edge"));
    view.setWordWrap(false);
    EXPECT_FALSE(view.hasHeightForWidth());
    EXPECT_GT(view.sizeHint().width(), view.fontMetrics().horizontalAdvance(QStringLiteral("a long single")));
    EXPECT_LT(view.sizeHint().height(), 2 * line);
}

TEST(QrCodeTest, ReadsBackAsTheTextItEncodes)
{
    app();
    const std::string nonce = "N0nce-7f3a:Q9 z";
    const auto matrix = qr_generator::encode(nonce);
    ASSERT_TRUE(matrix);
    const QImage image = qr_generator::render(*matrix, 280, 20);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // transparent ground
    const auto read = readQrCode(image);
    if (!read)
        GTEST_SKIP() << "zbarimg is not installed";
    EXPECT_EQ(read->toStdString(), nonce);

    // Even the largest QR version holds fewer than 3000 bytes, so 8000 letters cannot fit; encode
    // reports that through an empty result.
    EXPECT_FALSE(qr_generator::encode(std::string(8000, 'x')).has_value()); // beyond the largest version
}

// Plays the application around a TransactionListener: it keeps the panels the listener shows,
// closes them on request and counts how they were closed. The listener's callbacks capture the
// fixture, so a listener must be gone before it; the tests hold theirs in a local variable.
class TransactionListenerTest : public ::testing::Test
{
protected:
    TransactionListenerTest() { app(); }
    // The closed panels go while the clock their countdowns run on is still here.
    ~TransactionListenerTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // title: one title for all four outcomes of the token panel, instead of their own
    std::unique_ptr<jov::TransactionListener> makeListener(const QString& mode, const QString& title = {})
    {
        const jov::TransactionListener::Contents contents =
            jov_test::sampleContents([this] { ++closedByUser; }, title);
        jov::TransactionListener::Shell shell;
        shell.navigateToDashboard = [this] { closePanels(); };
        // Takes ownership of the panel. Panels are appended, so a size of 1 after an outcome shows
        // that it took the place of the question and was not put on top of it.
        shell.showPanel = [this](QWidget* panel) { panels.emplace_back(panel); };
        shell.popTop = [this] {
            ++popped;
            closePanels();
        };
        auto listener = std::make_unique<jov::TransactionListener>(sdk, parser, clock, mode, contents, shell);
        listener->holder().add(jov::SetOpenForTransactionEvent{true});
        return listener;
    }

    QWidget* panel() { return panels.empty() ? nullptr : panels.back().get(); }
    // As the application's router does: gone from the stack now, deleted later.
    void closePanels()
    {
        // A panel can be closed from the click handler of one of its own buttons, and deleting it
        // there would destroy the button while its signal is still running. release() gives up
        // ownership, so that clear() does not delete the panel a second time.
        for (auto& closed : panels)
            closed.release()->deleteLater();
        panels.clear();
    }
    void request(const std::string& text, int timeout = 30)
    {
        emit sdk.streams->transactionRequested({text, timeout});
    }

    FakeJovSdk sdk;
    jov::TransactionJsonParser parser{[] { return std::string("en_US"); }};
    bloc::ManualClock clock;
    // Declared after the clock, so panels still open at the end of a test are destroyed before it.
    std::vector<std::unique_ptr<QWidget>> panels;
    // Raised by the callback in the sample contents, as when the bottom sheet is closed; the token
    // popup closes through popTop and is counted in popped.
    int closedByUser = 0;
    int popped = 0;
};

TEST_F(TransactionListenerTest, BottomSheetShowsServerTextAsPlainTextAndAnswersOnce)
{
    auto listener = makeListener("bottomsheet");
    // The amount has 21 digits, more than a 64-bit integer can hold, and must still come out
    // exactly: the point is set two digits from the right. The tags in the header must be shown as
    // typed.
    request(R"({"authorizationHeader_en": "<b>Pay</b> <img src=x>", "dataSummary_en": [
        {"key": "Amount", "valueAmount": {"value": "123456789012345678901", "precision": 2, "currency": "EUR"}}]})");
    ASSERT_NE(panel(), nullptr);
    ASSERT_TRUE(panel()->inherits("jov::TransactionPanel"));
    const QStringList texts = labelTexts(panel());
    EXPECT_TRUE(texts.contains("<b>Pay</b> <img src=x>"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("€ 1234567890123456789.01")));
    EXPECT_TRUE(texts.contains("30 seconds left"));

    QAbstractButton* accept = button(panel(), "Accept");
    ASSERT_NE(accept, nullptr);
    accept->click();
    // One transaction takes one answer: after the first click neither a second Accept nor a
    // Decline reaches the SDK. In answers, 0 stands for accept and 1 for decline.
    accept->click();
    button(panel(), "Decline")->click();
    EXPECT_EQ(sdk.answers, std::vector<int32_t>{0});
    EXPECT_FALSE(accept->isEnabled());

    emit sdk.streams->transactionEnded(jov::TransactionResult::success);
    clock.advance(500ms);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_TRUE(labelTexts(panel()).contains("Confirmed"));
    button(panel(), "OK")->click();
    EXPECT_EQ(closedByUser, 1);
    EXPECT_TRUE(listener->holder().isOpen());
}

TEST_F(TransactionListenerTest, RowsThatDoNotFitScrollAndRowsThatFitShowNoBar)
{
    auto listener = makeListener("bottomsheet");
    std::string rows;
    for (int i = 0; i < 60; ++i)
        rows += std::string(i ? "," : "") + R"({"key": "Row", "valueText": "a value long enough to wrap )" +
                std::string(40, 'x') + " " + std::to_string(i) + R"("})";
    for (const auto& [text, scrolls] : {std::pair{std::string(R"({"dataSummary_en": [{"key": "One row"}]})"), false},
                                        std::pair{R"({"dataSummary_en": [)" + rows + "]}", true}}) {
        request(text);
        panel()->resize(600, 500);
        QImage target(panel()->size(), QImage::Format_ARGB32_Premultiplied);
        // The panel is not shown on a screen, so rendering it is what makes Qt carry out the
        // layout; the sizes read below are not settled before that.
        panel()->render(&target);
        auto* area = panel()->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, scrolls);
        EXPECT_EQ(area->widget()->height() > area->viewport()->height(), scrolls);
        EXPECT_EQ(area->widget()->width(), area->viewport()->width()); // wrapped, never cut at the side
        listener->holder().add(jov::TransactionCompleted{});
    }
}

TEST_F(TransactionListenerTest, PlainTextKeepsEveryCharacterAndMarksBold)
{
    auto listener = makeListener("bottomsheet");
    // In a raw string \b and \n are two characters each: \b switches bold on and off, \n breaks
    // the line, and the rest, tags and quotes included, is left alone.
    request(R"(Pay \b10 EUR\b to <a href="x">ACME</a>; it's fine\nthanks)");
    auto* text = panel()->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QString(R"(Pay 10 EUR to <a href="x">ACME</a>; it's fine)") + "\nthanks");
    QTextCursor cursor(text->document());
    // charFormat() describes the character before the cursor. Position 6 follows the "0" of "10
    // EUR", which fills positions 4 to 9 once the markers are gone; position 16 follows the "a" of
    // the tag, behind the bold part.
    cursor.setPosition(6);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(16);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Normal);
    EXPECT_EQ(text->textCursor().position(), 0); // a long text is read from its start
}

TEST_F(TransactionListenerTest, DisplayMessageShowsItsNonceAsQrCodeAndEndsWithItsCountdown)
{
    auto listener = makeListener("bottomsheet");
    emit sdk.streams->bannerArrived(jov::JovBannerType::displayMessage);
    // The message need not be strict JSON: the keys stand without quotes here, and with quotes in
    // the last test.
    emit sdk.streams->displayMessageArrived({R"({title: "Sign in", nonce: "AB-12", instruction: "Scan", timeout: 2})"});
    ASSERT_NE(panel(), nullptr);
    const QStringList texts = labelTexts(panel());
    EXPECT_TRUE(texts.contains("AB-12"));
    EXPECT_TRUE(texts.contains("2 seconds left"));
    auto* qr = panel()->findChild<qr_generator::QRCodeWidget*>("NonceQrCode");
    ASSERT_NE(qr, nullptr);
    EXPECT_TRUE(qr->encoded());

    QCoreApplication::processEvents(); // the countdown starts once the sheet is built
    // A countdown from 2 shows 1 and 0 and ends at the third second, as CustomCountdownTest sets
    // out.
    clock.advance(3s);
    EXPECT_EQ(closedByUser, 1);
    button(panel(), "Close")->click(); // the countdown came first: no second close
    EXPECT_EQ(closedByUser, 1);
}

TEST_F(TransactionListenerTest, TokenPanelShowsTheCurrentTransactionInEveryFormat)
{
    auto listener = makeListener("token");
    request(R"({"authorizationHeader_en": "Old header", "dataSummary_en": [{"key": "Old row", "valueText": "1"}]})");
    EXPECT_TRUE(labelTexts(panel()).contains("Old header"));
    listener->holder().add(jov::TransactionCompleted{});

    request(R"({"data": {"metadata": {}, "functionality": {"pageHeader": {"value": {"en": "New header"}}},
                "data": [{"type": "text", "title": {"en": "New row"}, "value": {"en": "v"}}]}})");
    QStringList texts = labelTexts(panel());
    EXPECT_TRUE(texts.contains("New header"));
    EXPECT_TRUE(texts.contains("New row"));
    // The parser can still hold the model of the first text, so this catches a panel that reads a
    // left-over model instead of the current format.
    EXPECT_FALSE(texts.contains("Old row"));

    request("Plain \\bbold\\b text");
    texts = labelTexts(panel());
    EXPECT_FALSE(texts.contains("Old row") || texts.contains("New row"));
    ASSERT_NE(panel()->findChild<QTextEdit*>(), nullptr);
    EXPECT_EQ(panel()->findChild<QTextEdit*>()->toPlainText(), "Plain bold text");
    EXPECT_TRUE(texts.contains("Expiring in 30 seconds"));
}

TEST_F(TransactionListenerTest, TokenPanelCountdownEndsAnUnansweredTransactionInTheTimeoutPopup)
{
    auto listener = makeListener("token");
    request("pay", 1);
    // The event loop has to start the countdown before the clock moves; a countdown from 1 then
    // ends after two seconds.
    QCoreApplication::processEvents();
    clock.advance(2s);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_TRUE(labelTexts(panel()).contains("Transaction timeout!"));

    // The SDK's own time-out arrives when the popup is already up and must change nothing.
    emit sdk.streams->transactionEnded(jov::TransactionResult::timeOut); // follows the local time-out
    clock.advance(1s);
    EXPECT_TRUE(labelTexts(panel()).contains("Transaction timeout!"));
    button(panel(), "Ok")->click();
    EXPECT_EQ(popped, 1);
    EXPECT_TRUE(listener->holder().isOpen());
}

TEST_F(TransactionListenerTest, ConnectionLostRedrawsTheOpenTokenPanel)
{
    auto listener = makeListener("token");
    request("pay");
    button(panel(), "Decline")->click();
    EXPECT_EQ(sdk.answers, std::vector<int32_t>{1});
    emit sdk.streams->transactionEnded(jov::TransactionResult::connectionLost);
    clock.advance(500ms);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_TRUE(labelTexts(panel()).contains("Check your network"));
}

// The outcome shown is the bank's, in both panel modes: the token panel's countdown
// passing after the user's answer decides nothing, and a lost connection is shown until
// the real end replaces it; either way the outcome can be closed.
TEST_F(TransactionListenerTest, TheBanksEndIsTheOutcomeShownInBothModes)
{
    enum class Do { accept, lost, ok };
    struct Step
    {
        std::chrono::milliseconds at;
        Do what;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        QString sheetText; // what the outcome shows in each mode
        QString tokenText;
    };
    // The transaction runs for 2 seconds, so the token panel's countdown would end at 3 seconds;
    // in the first case the bank's answer at 3200ms comes just after that.
    const Case cases[] = {
        {"the countdown passes before the bank's answer",
         {{500ms, Do::accept}, {3200ms, Do::ok}},
         "Confirmed",
         "Transaction Accepted "},
        {"a lost connection, then the real end",
         {{200ms, Do::accept}, {1000ms, Do::lost}, {3000ms, Do::ok}},
         "Confirmed",
         "Transaction Accepted "},
        {"a lone lost connection", {{200ms, Do::accept}, {1000ms, Do::lost}}, "Check your network",
         "Check your network"},
        {"no end at all", {{500ms, Do::accept}}, "Check your account", "Check your account"},
    };
    for (const QString& mode : {QStringLiteral("bottomsheet"), QStringLiteral("token")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(mode.toStdString() + ": " + c.name);
            const bool sheet = mode == QStringLiteral("bottomsheet");
            auto listener = makeListener(mode);
            request("pay", 2);
            QCoreApplication::processEvents(); // the panel's countdown starts
            std::chrono::milliseconds now{0};
            for (const Step& step : c.steps) {
                // Steps have to be in rising order with at least 500ms after an end, because the
                // wait after it is added to now: a loss at 1000ms leaves now at 1500ms, and the
                // end at 3000ms then needs 1500ms more.
                clock.advance(step.at - now);
                now = step.at;
                if (step.what == Do::accept) {
                    QAbstractButton* accept = button(panel(), "Accept");
                    EXPECT_NE(accept, nullptr);
                    if (accept)
                        accept->click();
                    // the seconds mean nothing any more: the bank's answer is awaited
                    EXPECT_TRUE(labelTexts(panel()).contains("Waiting for the bank"));
                } else {
                    if (step.what == Do::lost) {
                        emit sdk.streams->transactionEnded(jov::TransactionResult::connectionLost);
                    } else {
                        emit sdk.streams->transactionEnded(jov::TransactionResult::success);
                    }
                    clock.advance(500ms);
                    now += 500ms;
                    EXPECT_FALSE(labelTexts(panel()).contains("Transaction timeout!"));
                    if (step.what == Do::lost) {
                        EXPECT_TRUE(labelTexts(panel()).contains("Check your network"));
                    }
                }
            }
            clock.advance(200s); // long enough for the holder to give up on an end that never comes
            EXPECT_EQ(panels.size(), 1u);
            const QStringList texts = labelTexts(panel());
            EXPECT_TRUE(texts.contains(sheet ? c.sheetText : c.tokenText)) << texts.join('|').toStdString();
            EXPECT_FALSE(texts.contains("Transaction timeout!"));
            QAbstractButton* close = button(panel(), sheet ? "OK" : "Ok");
            EXPECT_NE(close, nullptr);
            // The sheet and the popup count in different members and neither is reset between
            // rounds, so the sum is compared before and after the click.
            const int closed = closedByUser + popped;
            if (close)
                close->click();
            EXPECT_EQ(closedByUser + popped, closed + 1);
            EXPECT_TRUE(listener->holder().isOpen());
            // The listener goes first, while its panels still exist; then the panels are handed to
            // deleteLater, and since no event loop runs here, the deferred deletes have to be sent
            // by hand.
            listener.reset();
            closePanels();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            sdk.answers.clear();
        }
    }
}

// The popup's message follows the outcome, also when two outcomes share a title.
TEST_F(TransactionListenerTest, TheTokenPopupsMessageFollowsTheOutcomeNotItsTitle)
{
    struct Case
    {
        jov::TransactionResult end;
        QString message;
    };
    const Case cases[] = {
        {jov::TransactionResult::success, "Transaction Accepted "},
        {jov::TransactionResult::failure, "Transaction declined!"},
        {jov::TransactionResult::timeOut, "Transaction timeout!"},
        {jov::TransactionResult::connectionLost, "Check your network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        auto listener = makeListener("token", QStringLiteral("Result"));
        request("pay");
        // The user declines in every round, even before a success: the popup reports what the bank
        // ended with, not what was clicked.
        button(panel(), "Decline")->click();
        emit sdk.streams->transactionEnded(c.end);
        clock.advance(500ms);
        const QStringList texts = labelTexts(panel());
        EXPECT_TRUE(texts.contains("Result"));
        EXPECT_TRUE(texts.contains(c.message)) << texts.join('|').toStdString();
        listener.reset();
        closePanels();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The panel mode has one rule, the shell's: the bottom sheet only for exactly "bottomsheet".
TEST_F(TransactionListenerTest, OnlyExactlyBottomsheetGivesTheSheetsPanel)
{
    for (const auto& [mode, sheet] : {std::pair{"bottomsheet", true}, std::pair{"BottomSheet", false},
                                      std::pair{"token", false}, std::pair{"", false}}) {
        SCOPED_TRACE(mode);
        auto listener = makeListener(QString::fromLatin1(mode));
        request("pay");
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(panel()->inherits("jov::TransactionPanel"), sheet);
        EXPECT_EQ(panel()->inherits("jov::TransactionTokenPanel"), !sheet);
        listener.reset();
        closePanels();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TransactionListenerTest, TheResultSheetClosesWithEnterOrEscape)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        auto listener = makeListener("bottomsheet");
        // The fixture lasts over the three keys, so the count starts afresh for each.
        closedByUser = 0;
        request("pay");
        button(panel(), "Accept")->click();
        emit sdk.streams->transactionEnded(jov::TransactionResult::success);
        clock.advance(500ms);
        ASSERT_TRUE(labelTexts(panel()).contains("Confirmed"));
        if (key == Qt::Key_Escape) // the navigator's Escape goes to the entry's handler
            dynamic_cast<pym_ui::EscapeHandler*>(panel())->handleEscape();
        else
            QTest::keyClick(panel(), key);
        EXPECT_EQ(closedByUser, 1);
        EXPECT_TRUE(listener->holder().isOpen());
        listener.reset();
        closePanels();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TransactionListenerTest, ADisplayMessageClosesWithEscape)
{
    auto listener = makeListener("bottomsheet");
    emit sdk.streams->displayMessageArrived({R"({title: "Sign in", nonce: "AB-12", instruction: "Scan", timeout: 30})"});
    ASSERT_NE(panel(), nullptr);
    auto* nonce = panel()->findChild<jov::PlainTextView*>("NonceText");
    ASSERT_NE(nonce, nullptr);
    EXPECT_EQ(nonce->alignment(), Qt::AlignCenter); // like every other line of the message
    dynamic_cast<pym_ui::EscapeHandler*>(panel())->handleEscape();
    EXPECT_EQ(closedByUser, 1);
}

TEST_F(TransactionListenerTest, AHeaderEqualToItsSubtitleIsShownOnce)
{
    for (const QString& mode : {QStringLiteral("bottomsheet"), QStringLiteral("token")}) {
        SCOPED_TRACE(mode.toStdString());
        auto listener = makeListener(mode);
        request(R"({"data": {"metadata": {}, "functionality": {"pageHeader": {"value": {"en": "Confirm payment"}}},
                    "data": [{"type": "text", "title": {"en": "Row"}, "value": {"en": "v"}}]}})");
        // For the new format the parser answers both getters with the page header, so a panel that
        // draws both without comparing them would show it twice.
        EXPECT_EQ(labelTexts(panel()).count("Confirm payment"), 1);
        listener.reset();
        closePanels();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

TEST_F(TransactionListenerTest, ATransactionUnderADisplayMessageComesBackWithItsAnswerKept)
{
    for (const QString& mode : {QStringLiteral("bottomsheet"), QStringLiteral("token")}) {
        SCOPED_TRACE(mode.toStdString());
        auto listener = makeListener(mode);
        request("pay 10", 30);
        QCoreApplication::processEvents();
        button(panel(), "Accept")->click();
        clock.advance(10s);
        emit sdk.streams->displayMessageArrived({R"({"title": "Login", "nonce": "N-1", "timeout": 5})"});
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_TRUE(labelTexts(panel()).contains("N-1"));

        button(panel(), "Close")->click();
        ASSERT_EQ(panels.size(), 1u); // the transaction again, in place of the message
        const QStringList texts = labelTexts(panel());
        EXPECT_TRUE(texts.contains("pay 10") || panel()->findChild<QTextEdit*>() != nullptr);
        EXPECT_TRUE(texts.contains("Waiting for the bank")); // answered: no seconds are counted
        EXPECT_FALSE(button(panel(), "Accept")->isEnabled());
        EXPECT_EQ(sdk.answers, std::vector<int32_t>{0});
        EXPECT_EQ(sdk.starts, 0); // nothing new started over it

        // The end arrives for the transaction that was covered in between, and its outcome is
        // shown as if no message had come.
        emit sdk.streams->transactionEnded(jov::TransactionResult::success);
        clock.advance(500ms);
        EXPECT_TRUE(labelTexts(panel()).contains("Confirmed") || labelTexts(panel()).contains("Success"));
        listener.reset();
        // No button handler is running here, so the panels can be deleted at once instead of
        // through closePanels.
        panels.clear();
        sdk.answers.clear();
    }
}
