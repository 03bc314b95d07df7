// The QR-code login page against the loopback server on a test clock: the device text sent, the
// card decoding to the ticket's text, the status words, one status request at a time, the log-in on
// confirmation, and which tickets are cancelled.
#include "quillet_pro_pc/pages/accounts/login_with_qr_page.h"

#include <QLabel>
#include <QTest>

#include "account_pages_fixture.h"
#include "edit_main/code_decoders.h"
#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/pages/accounts/account_page_util.h"
#include "quillet_pro_pc/pages/accounts/account_views.h"
#include "quillet_pro_pc/pages/accounts/login_with_email_page.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp::test {
namespace {

const char* kQrTicket =
    R"({"code":200,"data":{"qrId":"q-%1","qrSecret":"QR-SECRET-%1","content":"quillet://qr-login/q-%1","expireSeconds":120,"status":"WAITING"}})";
// Unlike a bare CONFIRMED from qrStatusAnswer, this answer carries loginUser. That part is what
// lets the page log in; the test later looks for user id 41 and for the token in the logs.
const char* kQrConfirmed =
    R"({"code":200,"data":{"status":"CONFIRMED","expireSeconds":0,"loginUser":{"token":"tok-QR","user":{"userId":41,"uuid":"u-41","userName":"ada@example.com"}}}})";

// The word goes into the answer exactly as given, so a test can send a wrong-case or unfinished
// state. There is no loginUser here, whatever the word.
HttpTestResponse qrStatusAnswer(const char* word) {
    return HttpTestResponse::json(QStringLiteral(R"({"code":200,"data":{"status":"%1","expireSeconds":60}})")
                                      .arg(QString::fromLatin1(word))
                                      .toUtf8());
}

// The status route is not set in SetUp, so a test must set it before its first tick. Time for the
// page moves only when a test advances the clock, while the server's answers take real time; the
// helpers therefore mix clock steps with spinning.
class LoginWithQrPageTest : public AccountPagesFixture {
  protected:
    void SetUp() override {
        AccountPagesFixture::SetUp();
        // The two versions, 2.1.0 and 14.5.0, come back in the device text the first test expects.
        // The model name does not appear in that text.
        DevicePackageInfo::registerWith(
            []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("2.1.0"); },
            []() -> QCoro::Task<std::optional<DeviceInfoModel>> {
                co_return DeviceInfoModel{QStringLiteral("Mac14,2"), QStringLiteral("14.5.0")};
            });
        // The counter goes up before the ticket is filled in, so the first ticket is q-1 and a
        // refresh gets q-2. The tests rely on these numbers to say which ticket was cancelled.
        server.route("POST", "/api/printerAuth/qrLogin/generate", [this](const RecordedRequest&) {
            ++tickets;
            return HttpTestResponse::json(QString::fromLatin1(kQrTicket).arg(tickets).toUtf8());
        });
        // Cancelling succeeds every time; the tests look only at the recorded requests, at how
        // many there are and which qrId they carry.
        server.route("POST", "/api/printerAuth/qrLogin/cancel", HttpTestResponse::json(R"({"code":200})"));
    }
    // Opens the login dialog and switches to the QR page by keyboard.
    LoginWithQrPage* openQrPage() {
        openLoginDialog();
        // A missing dialog or corner button gives a null result instead of a crash, and the
        // caller's ASSERT_NE then stops the test.
        auto* login = top() ? top()->findChild<LoginWithEmailPage*>() : nullptr;
        if (!login || !login->cornerButton()) {
            return nullptr;
        }
        login->cornerButton()->setFocus();
        QTest::keyClick(login->cornerButton(), Qt::Key_Space);
        LoginWithQrPage* page = nullptr;
        // The page does not exist until the switch has run, so it is looked up anew on each pass.
        // Each pass also moves the clock by 20 ms, since nothing timed would progress on a clock
        // that stands still.
        spinUntil([&] {
            clock.advance(20);
            settle();
            page = top() ? top()->findChild<LoginWithQrPage*>() : nullptr;
            return page && page->status() == QrLoginStatus::normal;
        });
        return page;
    }
    // Returns copies in the order the server lists them, so back() is the latest and a result
    // stays valid while more requests come in.
    std::vector<RecordedRequest> requestsTo(const QString& path) const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == path) {
                found.push_back(r);
            }
        }
        return found;
    }
    // One poll tick, and the answer it asked for.
    void tick() {
        // Counted before the clock moves: the wait below must see a request beyond the earlier
        // ones, otherwise an old poll would satisfy it at once.
        const std::size_t before = requestsTo(QStringLiteral("/api/printerAuth/qrLogin/status")).size();
        clock.advance(LoginWithQrPage::kPollMs);
        EXPECT_TRUE(
            spinUntil([&] { return requestsTo(QStringLiteral("/api/printerAuth/qrLogin/status")).size() > before; }));
        // The page shows nothing for some answers: a short window lets it handle the one it asked for.
        spinFor(std::chrono::milliseconds(60));
        settle();
    }

    // Must stay above useClock, which is built from it. Members are destroyed in reverse order, so
    // the clock outlives the scope that installed it.
    ManualTimerSource clock;
    ScopedTimerSource useClock{clock};
    int tickets = 0;
};

TEST_F(LoginWithQrPageTest, TicketDecodesAndOnlyTheExactWordsChangeTheStatusUntilTheConfirmedLogIn) {
    // size() counts UTF-16 units, and each of the two Chinese characters is one. The prefix
    // checked below takes 15 of the 65, which leaves 50 for the rest of the text.
    EXPECT_EQ(QrCodeCard::placeholderText().size(), 65);
    EXPECT_TRUE(QrCodeCard::placeholderText().startsWith(QStringLiteral("Quillet Pro 干杯 ")));
    // The list takes its element type from the first entry, which is why only that one spells out
    // std::pair.
    for (const auto& [word, status] : {std::pair{"WAITING", QrTicketStatus::waiting},
                                       {"SCANNED", QrTicketStatus::scanned},
                                       {"CONFIRMED", QrTicketStatus::confirmed},
                                       {"CANCELLED", QrTicketStatus::cancelled},
                                       {"EXPIRED", QrTicketStatus::expired}}) {
        EXPECT_EQ(tryParseQrTicketStatus(QString::fromLatin1(word)), status);
    }
    // Matching is case-sensitive, and a missing word gives no status rather than a default one.
    EXPECT_EQ(tryParseQrTicketStatus(QStringLiteral("scanned")), std::nullopt);
    EXPECT_EQ(tryParseQrTicketStatus(std::nullopt), std::nullopt);

    LoginWithQrPage* page = openQrPage();
    ASSERT_NE(page, nullptr);
    auto generated = requestsTo(QStringLiteral("/api/printerAuth/qrLogin/generate"));
    ASSERT_EQ(generated.size(), 1u);
    // The query arrives percent-encoded; full decoding brings back the spaces and the slash of the
    // device text before the comparison.
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(generated[0].query))
                  .queryItemValue(QStringLiteral("deviceInfo"), QUrl::FullyDecoded),
              QStringLiteral("macOS 14.5.0 / Quillet Pro 2.1.0"));
    EXPECT_EQ(page->qrText(), QStringLiteral("quillet://qr-login/q-1"));
    // Decodes the card as it is drawn, not the text the page holds, so a code that is painted too
    // small or cropped fails here even when qrText() is right. The grey format is the input given
    // to the decoder.
    EXPECT_EQ(decodeZxing(page->card()->grab().toImage().convertToFormat(QImage::Format_Grayscale8)),
              std::optional<std::string>("quillet://qr-login/q-1"));
    EXPECT_TRUE(page->statusLine()->text().isEmpty());
    EXPECT_FALSE(page->refreshButton()->isVisible());

    // A word in the wrong case is unknown; the exact word shows the scan.
    server.route("GET", "/api/printerAuth/qrLogin/status", qrStatusAnswer("scanned"));
    tick();
    EXPECT_EQ(page->status(), QrLoginStatus::normal);
    server.route("GET", "/api/printerAuth/qrLogin/status", qrStatusAnswer("SCANNED"));
    tick();
    EXPECT_EQ(page->status(), QrLoginStatus::scanned);
    EXPECT_EQ(page->statusLine()->text(), QStringLiteral("Scanned successfully, please confirm on your phone"));
    // The secret travels in a header of the status request, and its number must match the ticket
    // on show, here the first one.
    const auto status = requestsTo(QStringLiteral("/api/printerAuth/qrLogin/status")).back();
    EXPECT_EQ(status.header("Qr-Secret"), std::optional<QByteArray>("QR-SECRET-1"));

    // Confirmed without a log-in: polling goes on; with one, the session logs in and the dialog goes,
    // the confirmed ticket never cancelled.
    server.route("GET", "/api/printerAuth/qrLogin/status", qrStatusAnswer("CONFIRMED"));
    tick();
    EXPECT_FALSE(closed);
    server.route("GET", "/api/printerAuth/qrLogin/status", HttpTestResponse::json(kQrConfirmed));
    tick();
    // The answer to the last tick may be handled before the dialog has finished closing, so the
    // wait keeps settling until the close is seen.
    ASSERT_TRUE(spinUntil([&] {
        settle();
        return closed;
    }));
    EXPECT_EQ(blocs->userBloc().currentUser()->userId, 41);
    spinFor(std::chrono::milliseconds(100));  // a window for a wrong cancel request to show
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/printerAuth/qrLogin/cancel")).empty());
    expectNoSecretLogged({QStringLiteral("QR-SECRET-1"), QStringLiteral("tok-QR")});
}

// Follows two tickets: q-1 expires and is cancelled by the refresh, q-2 is live when the dialog
// closes and is cancelled by that. The cancel count therefore goes from 1 to 2.
TEST_F(LoginWithQrPageTest, ExpiryAsksForARefreshThatCancelsTheOldTicketAndClosingCancelsTheLiveOne) {
    LoginWithQrPage* page = openQrPage();
    ASSERT_NE(page, nullptr);
    server.route("GET", "/api/printerAuth/qrLogin/status", qrStatusAnswer("EXPIRED"));
    tick();
    EXPECT_EQ(page->status(), QrLoginStatus::expired);
    EXPECT_EQ(page->statusLine()->text(), QStringLiteral("QR code has expired, please refresh"));
    EXPECT_TRUE(page->refreshButton()->isVisible());
    // No more polling after expiry.
    const std::size_t asked = requestsTo(QStringLiteral("/api/printerAuth/qrLogin/status")).size();
    // Three poll periods, so a timer left running after expiry would have come due and raised the
    // count.
    clock.advance(3 * LoginWithQrPage::kPollMs);
    spinFor(std::chrono::milliseconds(100));  // a window for a wrong request to show
    EXPECT_EQ(requestsTo(QStringLiteral("/api/printerAuth/qrLogin/status")).size(), asked);

    page->refreshButton()->setFocus();
    QTest::keyClick(page->refreshButton(), Qt::Key_Space);
    // Waiting for the text of q-2 shows that the new ticket has reached the page, not merely that
    // it was asked for.
    ASSERT_TRUE(spinUntil([&] { return page->qrText() == QStringLiteral("quillet://qr-login/q-2"); }));
    auto cancels = requestsTo(QStringLiteral("/api/printerAuth/qrLogin/cancel"));
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(cancels[0].query)).queryItemValue(QStringLiteral("qrId")),
              QStringLiteral("q-1"));
    // The order is read from the connection ids: the cancel of q-1 must have a lower one than the
    // request that fetched q-2.
    EXPECT_LT(cancels[0].connectionId,
              requestsTo(QStringLiteral("/api/printerAuth/qrLogin/generate")).back().connectionId);

    // Closing by hand cancels the live ticket once; nobody is logged in.
    RootNavigator::instance().top()->pop(std::any());
    // Two in all: one cancel from the refresh and one from closing. The newest, checked below,
    // must name q-2.
    ASSERT_TRUE(spinUntil([&] {
        settle();
        return closed && requestsTo(QStringLiteral("/api/printerAuth/qrLogin/cancel")).size() == 2;
    }));
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(requestsTo(QStringLiteral("/api/printerAuth/qrLogin/cancel")).back().query))
                  .queryItemValue(QStringLiteral("qrId")),
              QStringLiteral("q-2"));
    EXPECT_TRUE(blocs->userBloc().state().isDefaultUser());
}

TEST_F(LoginWithQrPageTest, ARefusedTicketShowsTheFailureWithARefreshButton) {
    // Replaces the route from SetUp before the dialog opens, so no ticket is ever handed out in
    // this test. That is why the last check expects no cancel request.
    server.route("POST", "/api/printerAuth/qrLogin/generate",
                 HttpTestResponse::json(R"({"code":500,"msg":"No tickets now"})"));
    openLoginDialog();
    auto* login = top()->findChild<LoginWithEmailPage*>();
    ASSERT_NE(login, nullptr);
    // Switches with the mouse, where the other tests use the keyboard. openQrPage cannot serve
    // here, as it waits for the normal status and this page ends in loadFailed.
    click(login->cornerButton(), QPoint(8, 8));
    LoginWithQrPage* page = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        clock.advance(20);
        settle();
        page = top()->findChild<LoginWithQrPage*>();
        return page && page->status() == QrLoginStatus::loadFailed;
    }));
    // The toast carries the server's own message, while the status line shows the page's fixed
    // text.
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("error"), QStringLiteral("No tickets now")));
    EXPECT_EQ(page->statusLine()->text(), QStringLiteral("Failed to load QR code, please retry"));
    EXPECT_TRUE(page->refreshButton()->isVisible());
    // The card still shows a (placeholder) code, never an empty card.
    const QImage card = page->card()->grab().toImage();
    // Samples every third pixel inside the margins. A blank card would give a single colour and a
    // plain two-colour drawing two, so more than 10 means that something richer is painted.
    QSet<QRgb> shades;
    for (int y = QrCodeCard::kMargin; y < QrCodeCard::kSize - QrCodeCard::kMargin; y += 3) {
        for (int x = QrCodeCard::kMargin; x < QrCodeCard::kSize - QrCodeCard::kMargin; x += 3) {
            shades.insert(card.pixel(x, y));
        }
    }
    EXPECT_GT(shades.size(), 10);

    // The page's own corner switch leads back to the e-mail page.
    ASSERT_NE(page->cornerButton(), nullptr);
    EXPECT_EQ(page->cornerButton()->accessibleName(), QStringLiteral("Login"));
    page->cornerButton()->setFocus();
    QTest::keyClick(page->cornerButton(), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] {
        clock.advance(20);
        settle();
        return top()->findChild<LoginWithQrPage*>() == nullptr && top()->findChild<LoginWithEmailPage*>() != nullptr;
    }));
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/printerAuth/qrLogin/cancel")).empty());
}

TEST_F(LoginWithQrPageTest, OfflineThePageShowsItsErrorViewUntilTheUserRetries) {
    QStringList announced;
    // The lambda writes into a local list and the connection is not tied to that list's lifetime,
    // so it has to be cut before the test returns.
    const QMetaObject::Connection listening =
        QObject::connect(&AccessibleDescriptor::announcements(), &AccessibleAnnouncements::announced,
                         [&announced](QWidget*, const QString& text) { announced << text; });
    openLoginDialog();
    auto* login = top()->findChild<LoginWithEmailPage*>();
    ASSERT_NE(login, nullptr);
    server.goAway();  // no network: the server cannot be reached
    login->cornerButton()->setFocus();
    QTest::keyClick(login->cornerButton(), Qt::Key_Space);
    LoginWithQrPage* page = nullptr;
    // A null graphicsEffect means that no effect is left on the page, which the checks on the
    // drawn page need. The explicit limit of 20 seconds is real time, apart from the 20 ms steps
    // of the test clock.
    ASSERT_TRUE(spinUntil(
        [&] {
            clock.advance(20);
            settle();
            page = top()->findChild<LoginWithQrPage*>();
            return page && page->status() == QrLoginStatus::loadFailed && page->graphicsEffect() == nullptr;
        },
        std::chrono::seconds(20)));
    // The page is on screen, fully drawn, with its error view, and both the view and the toast are read out.
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->statusLine()->text(), QStringLiteral("Failed to load QR code, please retry"));
    EXPECT_TRUE(page->refreshButton()->isVisible());
    const QString networkError = QStringLiteral("Network cannot connect, please check your network settings");
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("error"), networkError));
    EXPECT_TRUE(announced.contains(QStringLiteral("Failed to load QR code, please retry")))
        << announced.join(u'|').toStdString();
    EXPECT_TRUE(announced.contains(networkError)) << announced.join(u'|').toStdString();
    QObject::disconnect(listening);

    // A minute later the error view is still there; no request was made meanwhile.
    for (int i = 0; i < 60; ++i) {
        clock.advance(1000);
        settle();
    }
    EXPECT_EQ(page->status(), QrLoginStatus::loadFailed);
    EXPECT_EQ(page->statusLine()->text(), QStringLiteral("Failed to load QR code, please retry"));
    EXPECT_TRUE(page->refreshButton()->isVisible());
    EXPECT_TRUE(server.requests().empty());

    // Refresh from the keyboard tries again: still offline, the same view.
    page->refreshButton()->setFocus();
    QTest::keyClick(page->refreshButton(), Qt::Key_Space);
    EXPECT_TRUE(spinUntil([&] {
        settle();
        return page->status() == QrLoginStatus::loadFailed;
    }));
    EXPECT_TRUE(page->refreshButton()->isVisible());
}

}  // namespace
}  // namespace qp::test
