// The QR-code page of the login dialog: a ticket from the server shown as a QR code that the phone
// app scans and confirms, its status asked once a second, and the confirmed log-in handed to the
// session holder. A ticket the page no longer needs is cancelled on the server.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "quillet_pro_pc/core/navigation/root_navigator.h"

class QLabel;

namespace qp {

class AppButton;
class KitTimer;
class LoginSwitchButton;
class UserBloc;

// A ticket's status as the server words it; other words, letter case included, are unknown.
enum class QrTicketStatus { waiting, scanned, confirmed, cancelled, expired };
std::optional<QrTicketStatus> tryParseQrTicketStatus(const std::optional<QString>& text);
// "QrTicketStatus.waiting" ...
QString toString(QrTicketStatus status);

// What the page shows.
enum class QrLoginStatus { normal, loading, scanned, expired, needRefresh, loadFailed };
QString toString(QrLoginStatus status);

// The white card with the code: the QR code of the text inside a margin, or, before the first ticket,
// a blurred, faded code of a placeholder; a veil while the status is not normal.
class QrCodeCard : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSize = 240;
    static constexpr int kMargin = 12;

    explicit QrCodeCard(QWidget* parent = nullptr);
    void show(const QString& text, QrLoginStatus status);
    // The code drawn in the card (black modules on white), square.
    static QImage codeImage(const QString& text, int size);
    // "Quillet Pro 干杯" padded with blanks to 65 characters.
    static const QString& placeholderText();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QrLoginStatus status_ = QrLoginStatus::loading;
    QImage placeholder_;
};

class LoginWithQrPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPollMs = 1000;

    LoginWithQrPage(DialogContext dialogContext, PageContext pageContext, UserBloc* users, QWidget* parent = nullptr);
    ~LoginWithQrPage() override;

    QrLoginStatus status() const { return status_; }
    const QString& qrText() const { return qrText_; }
    QrCodeCard* card() const { return card_; }
    QLabel* statusLine() const { return statusLine_; }
    AppButton* refreshButton() const { return refresh_; }
    LoginSwitchButton* cornerButton() const { return corner_; }

    // The device as the server shows it to the phone: "macOS <system version> / Quillet Pro <version>".
    static QCoro::Task<QString> buildDeviceInfo();
    // Cancels the shown ticket, then asks for a new one.
    QCoro::Task<void> loadQrCode();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setStatus(QrLoginStatus status);
    void startPolling();
    void stopPolling();
    QCoro::Task<void> pollQrStatus();
    void cancelTicketIfNeeded();

    DialogContext dialogContext_;
    PageContext pageContext_;
    QPointer<UserBloc> users_;
    QrLoginStatus status_ = QrLoginStatus::loading;
    std::optional<QString> ticketId_;
    std::optional<QString> ticketSecret_;
    QString qrText_;
    std::unique_ptr<KitTimer> pollTimer_;
    bool isPolling_ = false;
    bool loginConfirmed_ = false;
    QrCodeCard* card_ = nullptr;
    QLabel* statusLine_ = nullptr;
    AppButton* refresh_ = nullptr;
    LoginSwitchButton* corner_ = nullptr;
};

}  // namespace qp
