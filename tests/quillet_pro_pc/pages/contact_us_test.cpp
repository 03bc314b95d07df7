// The contact accounts (reading, writing, windows of the day, which account shows) and the Contact
// page against a loopback server: the choice made again every 10 s without a reload, the new-mail
// address, and copying when nothing can open it.
#include <QAccessible>
#include <QTest>
#include <QUrlQuery>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/pages/contact_us/contact_us_screen.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "shell_pages_fixture.h"

namespace qp::test {
namespace {

// Model tests run on plain values, while the page tests drive a real widget against canned server
// answers. An account goes from JSON through the model's rule and window, the selection for a
// given moment, and finally the display getters, which supply the built-in contact where a field
// is blank. The page repeats that selection from a static clock shared by the whole process, so a
// test that replaces the clock must have it put back. Timers come from whichever source is
// installed when the page is built, so that source has to be in place first.
const QString kContactAccountPath = QStringLiteral("/api/printer/afterSaleWhatsappAccount/getAccount");

// The language is fixed to "en", and the later arguments default to an empty number and no window,
// so a case names only what it depends on.
ContactUsAccountModel account(ContactUsAccountRule rule, QString email, QString whatsapp = {},
                              std::optional<ContactUsTimeOfDay> start = std::nullopt,
                              std::optional<ContactUsTimeOfDay> end = std::nullopt) {
    ContactUsAccountModel m;
    m.languageCode = QStringLiteral("en");
    m.rule = rule;
    m.emailCode = std::move(email);
    m.whatsappAccount = std::move(whatsapp);
    m.startTime = start;
    m.endTime = end;
    return m;
}

// One fixed day serves the whole file, so only the time of day can decide a window.
QDateTime today(int h, int m, int s = 0) { return QDateTime(QDate(2026, 3, 2), QTime(h, m, s)); }

TEST(ContactUsAccount, TimesOfDayParseAndWindowsHoldTheirStartNotTheirEnd) {
    // Hours and minutes are both required and range-checked, so "8", "8:60" and "24:00" give
    // nothing. Seconds are lenient: in " 7 : 15 : x" the spaces are dropped and the unreadable
    // part counts as 0, giving 07:15:00. A fourth part, as in "10:00:00:99", is ignored.
    const std::vector<std::pair<Json, std::optional<QString>>> parsed{
        {"9:30", "09:30:00"},        {"18:00:30", "18:00:30"}, {"8:5", "08:05:00"},
        {"8", std::nullopt},         {"8:60", std::nullopt},   {"24:00", std::nullopt},
        {" 7 : 15 : x", "07:15:00"}, {Json(), std::nullopt},   {"10:00:00:99", "10:00:00"}};
    for (const auto& [value, text] : parsed) {
        const auto time = ContactUsTimeOfDay::parse(value);
        // Both sides are optional text, so a value wrongly accepted and a value wrongly rejected
        // fail in the same comparison.
        EXPECT_EQ(time ? std::optional<QString>(time->toString()) : std::nullopt, text) << value.dump();
    }
    const ContactUsTimeOfDay nine{9, 0, 0}, six{18, 0, 0}, night{22, 0, 0}, morning{6, 0, 0};
    EXPECT_TRUE((ContactUsTimeOfDay{9, 0, 0}).isInRange(nine, six));
    EXPECT_FALSE((ContactUsTimeOfDay{18, 0, 0}).isInRange(nine, six));
    // A start later than the end means the window crosses midnight: 22:00 to 06:00 holds 23:30:00
    // and 05:59:59, but 06:00:00 is already outside.
    EXPECT_TRUE((ContactUsTimeOfDay{23, 30, 0}).isInRange(night, morning));
    EXPECT_TRUE((ContactUsTimeOfDay{5, 59, 59}).isInRange(night, morning));
    EXPECT_FALSE((ContactUsTimeOfDay{6, 0, 0}).isInRange(night, morning));
    // Equal start and end make an empty window, not a full day.
    EXPECT_FALSE((ContactUsTimeOfDay{9, 0, 0}).isInRange(nine, nine));
}

TEST(ContactUsAccount, RulesFallBackAndTheStoredFormReadsBackEqual) {
    const ContactUsAccountModel noEnd = ContactUsAccountModel::fromJson(
        Json::parse(R"({"accountType":"timeRange","emailCode":"a@example.com","startTime":"8:5","endTime":"8"})"));
    EXPECT_FALSE(noEnd.isEffectiveAt(today(8, 30)));  // without an end the window never holds
    // A null accountType counts as absent, so the rule is then read from the type key.
    EXPECT_EQ(ContactUsAccountModel::fromJson(Json::parse(R"({"accountType":null,"type":"timeRange"})")).rule,
              ContactUsAccountRule::timeRange);
    // An unknown rule word does not reject the account; it becomes an all-day one.
    EXPECT_EQ(ContactUsAccountModel::fromJson(Json::parse(R"({"accountType":"weekly"})")).rule,
              ContactUsAccountRule::defaultTime);

    // The end carries 30 seconds so that a round trip which dropped seconds would show up as
    // unequal.
    const ContactUsAccountModel windowed = account(ContactUsAccountRule::timeRange, "a@example.com", "+1 555",
                                                   ContactUsTimeOfDay{22, 0, 0}, ContactUsTimeOfDay{6, 0, 30});
    const Json written = windowed.toJson();
    EXPECT_EQ(written["startTime"], "22:00:00");
    EXPECT_EQ(written["accountType"], "timeRange");
    EXPECT_EQ(ContactUsAccountModel::fromJson(written), windowed);
    const ContactUsAccountModel plain = ContactUsAccountModel::fallback(QStringLiteral("fr"));
    // The fallback account has no window: its end time reads as null, and that null must come back
    // as no time for the accounts to compare equal.
    EXPECT_TRUE(plain.toJson()["endTime"].is_null());
    EXPECT_EQ(ContactUsAccountModel::fromJson(plain.toJson()), plain);
}

TEST(ContactUsAccount, TheAccountShownIsTheOneValidNowElseTheAllDayOneElseTheFirst) {
    using R = ContactUsAccountRule;
    const auto office =
        account(R::timeRange, "office@example.com", {}, ContactUsTimeOfDay{9, 0, 0}, ContactUsTimeOfDay{18, 0, 0});
    const auto allDay = account(R::defaultTime, "all-day@example.com");
    const auto empty = account(R::defaultTime, {});
    // Selection looks at the raw text, where three spaces count as content; the display getters
    // treat the same text as blank.
    const auto spaces = account(R::defaultTime, {}, QStringLiteral("   "));
    struct Case {
        const char* name;
        std::vector<ContactUsAccountModel> list;
        QDateTime now;
        QString email;
    };
    const QString fallback = ServerConfig::supportEmail();
    // Order of preference: at 10:00 the office window holds and wins; at 18:00:00 it has just
    // ended, so the all-day account takes over. With the office account alone at 20:00, it is
    // still shown, because an out-of-hours contact is preferred to the built-in one. In the last
    // case the spaces account is chosen ahead of the all-day one, and its empty email then
    // displays as the support address.
    const std::vector<Case> cases{
        {"inside the window", {office, allDay}, today(10, 0), "office@example.com"},
        {"at the end second", {office, allDay}, today(18, 0, 0), "all-day@example.com"},
        {"after the window", {office, allDay}, today(20, 0), "all-day@example.com"},
        {"only an out-of-window account", {office}, today(20, 0), "office@example.com"},
        {"nothing usable", {empty, empty}, today(10, 0), fallback},
        {"no accounts", {}, today(10, 0), fallback},
        {"empty ones are passed over", {empty, allDay}, today(10, 0), "all-day@example.com"},
        {"a number of spaces is usable", {spaces, allDay}, today(10, 0), fallback},
    };
    for (const Case& c : cases) {
        const ContactUsAccountModel shown = ContactUsAccountModel::selectDisplayAccount(c.list, "en", c.now);
        EXPECT_EQ(shown.displayEmail(), c.email) << c.name;
    }
    const ContactUsAccountModel withSpaces = ContactUsAccountModel::selectDisplayAccount({spaces}, "en", today(1, 0));
    // The chosen account keeps its raw number; only the getter checked next replaces it with the
    // support number.
    EXPECT_EQ(withSpaces.whatsappAccount, QStringLiteral("   "));
    EXPECT_EQ(withSpaces.displayWhatsapp(), ServerConfig::supportWhatsapp());
    // Even with nothing to choose from, the result carries the language that was asked for.
    EXPECT_EQ(ContactUsAccountModel::selectDisplayAccount({}, "ja", today(1, 0)).languageCode, QStringLiteral("ja"));
}

class ContactUsScreenTest : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        // Both accounts arrive in one answer, one limited to 09:00 to 18:00 and one all-day, so
        // which of them shows depends on the clock alone.
        server.route("GET", kContactAccountPath, HttpTestResponse::json(R"({"code":200,"data":[
            {"languageCode":"en","accountType":"timeRange","emailCode":"day@example.com","whatsappAccount":"+1 555 0100",
             "startTime":"09:00","endTime":"18:00"},
            {"languageCode":"en","accountType":"defaultTime","emailCode":"night@example.com","whatsappAccount":"+1 555 0199"}]})"));
    }
    void TearDown() override {
        // A test's clock captures a local variable by reference, so leaving it installed would
        // make later pages read a dead variable.
        ContactUsScreen::clock() = [] { return QDateTime::currentDateTime(); };
        ShellPagesFixture::TearDown();
    }
    // The button may not exist yet while a test polls; an empty string keeps the poll going
    // instead of dereferencing null.
    QString shownEmail(ContactUsScreen& page) { return page.emailButton() ? page.emailButton()->text() : QString(); }
};

TEST_F(ContactUsScreenTest, TheChoiceIsMadeAgainEveryTenSecondsWithoutAReload) {
    ManualTimerSource timers;
    // Declared before the page, so the page's timers are created on the manual source and are gone
    // before the scope ends.
    ScopedTimerSource scope(timers);
    // Five seconds before the office window closes, so a single ten-second step crosses its end.
    QDateTime now = today(17, 59, 55);
    ContactUsScreen::clock() = [&now] { return now; };
    ContactUsScreen page(&window_);
    page.show();
    EXPECT_EQ(page.contactKey(), QStringLiteral("contact_us_en"));
    // Before the answer: the built-in contact.
    EXPECT_EQ(shownEmail(page), ServerConfig::supportEmail());
    // This waits in real time for the network answer; the manual timers stand still meanwhile, so
    // no reselection can run early.
    ASSERT_TRUE(
        spinUntil([&] { return shownEmail(page) == QStringLiteral("day@example.com"); }, std::chrono::seconds(10)));
    EXPECT_EQ(page.whatsappButton()->text(), QStringLiteral("+1 555 0100"));
    const size_t requests = server.requests().size();

    now = today(18, 0, 5);
    // The clock and the timer move separately: the clock only says what time it is, and the timer
    // makes the page look at it again.
    timers.advance(ContactUsScreen::kReselectMs);
    settle();
    EXPECT_EQ(page.refreshCount(), 1);
    EXPECT_EQ(shownEmail(page), QStringLiteral("night@example.com"));
    // An unchanged request count shows that the new choice came from the accounts already held.
    EXPECT_EQ(server.requests().size(), requests);

    // The rows name themselves and take the keyboard.
    AppTextButton* number = page.whatsappButton();
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(number);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("WhatsApp: +1 555 0199"));
    number->setFocus(Qt::TabFocusReason);
    QTest::keyClick(number, Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("+1 555 0199"));
    EXPECT_EQ(toast(), (std::pair<QString, QString>{"success", "Copy Success"}));
}

TEST_F(ContactUsScreenTest, TheAddressOpensANewMailOrIsCopiedWhenNothingCanOpenIt) {
    // The address contains its own ? and &. They must stay in the path, or they would split off as
    // extra mail fields.
    const QUrl uri = ContactUsScreen::mailtoUri(QStringLiteral("help@example.com?cc=x@evil.example&body=hi"));
    EXPECT_EQ(uri.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(uri.path(), QStringLiteral("help@example.com?cc=x@evil.example&body=hi"));
    const QUrlQuery query(uri);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
    // QUrlQuery leaves a plus sign as it is, so the plus signs that stand for spaces are replaced
    // before comparing.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).replace('+', ' '),
              QStringLiteral("\n\n\n\n\nFrom Quillet Pro linux-") + GlobalParams::systemVersion());
    EXPECT_TRUE(
        uri.query(QUrl::FullyEncoded).startsWith(QStringLiteral("body=%0A%0A%0A%0A%0AFrom+Quillet+Pro+linux-")));

    ContactUsScreen page(&window_);
    page.show();
    // The account answer is awaited first so that it cannot arrive between the clicks below.
    ASSERT_TRUE(spinUntil([&] { return page.contactView()->lastData().has_value(); }, std::chrono::seconds(10)));
    recordUrls({"mailto"});
    QGuiApplication::clipboard()->clear();
    page.onEmailClicked(QStringLiteral("help@example.com"));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls[0].path(), QStringLiteral("help@example.com"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    // The system cannot open the address (its opener reports failure): the address is copied instead.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &opened, "noSuchOpener");
    page.onEmailClicked(QStringLiteral("help@example.com"));
    // Still one: the failed attempt did not reach the recorder.
    EXPECT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("help@example.com"));
    EXPECT_EQ(toast(), (std::pair<QString, QString>{"success", "Copy Success"}));
}

}  // namespace
}  // namespace qp::test
