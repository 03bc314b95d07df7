// The About dialog: the product logo with the version and build line, the user agreement, the
// privacy policy and the support e-mail (copied on a tap), and the copyright caption, which is also
// the developer tools' hidden entry. The support e-mail is the contact account chosen for the
// interface language; the built-in one shows while the accounts load.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/services/apis/api_models.h"
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"
#include "quillet_pro_pc/widgets/buttons/pointer_look.h"

namespace qp {

class RepeatedTapDetector;

// The logo, 16 points of space and "Version: <version> (<sub-version>)".
class AboutUsLogoWidget : public QWidget {
    Q_OBJECT
  public:
    explicit AboutUsLogoWidget(QString version, QWidget* parent = nullptr);
    void setVersion(QString version);
    QLabel* versionLabel() const { return versionLabel_; }

    // Empty in the release build target; otherwise "DEV_RELEASE_", "DEV_TEST_" or "DEV_LOCAL_" for
    // the server environment in force.
    static QString environmentPrefix();
    // The build time (seconds since 1970, UTC; empty or not a number is 0) plus 8 hours as
    // "yyMMddHH".
    static QString formattedBuildTime(const QString& buildTime);
    // The build setting QP_BUILD_TIME of this build.
    static QString buildTime();
    // environmentPrefix() + formattedBuildTime(buildTime()).
    static QString subVersion();
    static QString versionLine(const QString& version);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retext();
    QString version_;
    QLabel* versionLabel_;
};

// A full-width entry of the About card: icon, title, optional value and the arrow; a tap anywhere
// on it (or Space or Return) runs it.
class AboutUsListItem : public PointerLookWidget {
    Q_OBJECT
  public:
    AboutUsListItem(QString iconName, QString titleKey, std::optional<QString> value, std::function<void()> onTap,
                    QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* arrow() const { return arrow_; }
    bool arrowMirrored() const { return mirrored_; }

  protected:
    QString defaultAccessibleName() const override;
    void onTapCompleted() override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    QString iconName_;
    QString titleKey_;
    std::function<void()> onTap_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* value_ = nullptr;
    QLabel* arrow_;
    bool mirrored_ = false;
};

class AboutUsDialog : public QWidget {
    Q_OBJECT
  public:
    using ContactView = RefreshableAsyncBuilder<std::vector<ContactUsAccountModel>>;
    // Where the contact accounts of a language come from: the contact service unless replaced (tests).
    using AccountSource = std::function<QCoro::Task<std::optional<std::vector<ContactUsAccountModel>>>(QString)>;
    static AccountSource& fetchAccounts();

    AboutUsDialog(DialogContext dialogContext, PageContext pageContext, QWidget* parent = nullptr);

    // The entry titles, in order.
    static QStringList entryTitles();

    ContactView* contactView() const { return contactView_; }
    // The key of the contact view: "about_us_account_" + the interface language code.
    const QString& contactKey() const { return contactKey_; }
    // The account whose e-mail is shown.
    const ContactUsAccountModel& shownAccount() const { return shownAccount_; }
    AboutUsLogoWidget* logo() const;
    QList<AboutUsListItem*> entries() const;
    RepeatedTapDetector* debugEntry() const;
    const QString& versionText() const { return version_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuildContactView();
    QWidget* buildContent(const ContactUsAccountModel& account);
    void sendEmail(const QString& email);
    void openDebugPanel(QWidget* from);

    DialogContext dialogContext_;
    PageContext pageContext_;
    QString version_;
    QString contactKey_;
    ContactUsAccountModel shownAccount_;
    QPointer<ContactView> contactView_;
};

}  // namespace qp
