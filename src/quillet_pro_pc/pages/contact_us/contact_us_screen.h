// The "Contact Us" page of the home screen: the after-sale e-mail and WhatsApp number for the
// interface language. The server offers accounts valid all day or within a daily window; the page
// shows the one valid now and chooses again every 10 s from the same list (no reload). Clicking the
// address writes a new mail; clicking the number copies it.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "quillet_pro_pc/services/apis/api_models.h"
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"

namespace qp {

class AppTextButton;
class KitTimer;

class ContactUsScreen : public QWidget {
    Q_OBJECT
  public:
    using ContactView = RefreshableAsyncBuilder<std::vector<ContactUsAccountModel>>;
    static constexpr int kReselectMs = 10000;

    // The current local time; tests replace it (kept in the DependencyContainer).
    static std::function<QDateTime()>& clock();

    explicit ContactUsScreen(QWidget* parent = nullptr);
    ~ContactUsScreen() override;

    // The new-mail address for an e-mail: "mailto:" with the address as its path and one form-encoded
    // query field "body": five line feeds and "From Quillet Pro linux-<system version>".
    static QUrl mailtoUri(const QString& email);

    ContactView* contactView() const { return contactView_; }
    const QString& contactKey() const { return contactKey_; }
    // The account shown now (none before the first one).
    const std::optional<ContactUsAccountModel>& shownAccount() const { return shown_; }
    int refreshCount() const { return refreshCount_; }
    AppTextButton* emailButton() const;
    AppTextButton* whatsappButton() const;

    void onEmailClicked(const QString& email);
    void onWhatsappClicked(const QString& number);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    ContactView::Config makeConfig();
    void rebuildContactView();
    void reselect();
    QWidget* buildContent(const ContactUsAccountModel& account);

    QString language_;
    QString contactKey_;
    int refreshCount_ = 0;
    std::optional<ContactUsAccountModel> shown_;
    QPointer<ContactView> contactView_;
    std::unique_ptr<KitTimer> ticker_;
};

}  // namespace qp
