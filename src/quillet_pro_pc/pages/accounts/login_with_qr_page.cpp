/*
 * Shows a server ticket as a QR code and follows it until the phone confirms the log-in.
 * loadQrCode() fetches the ticket, stores its id, secret and content, and starts a timer; each
 * tick runs pollQrStatus(), which turns the ticket's status into a page status. setStatus() is the
 * one place that changes the page's status_, and it updates the text line, refresh button and card
 * together. A reload or the destructor stops the timer and cancels the stored ticket unless its
 * log-in was confirmed. The coroutines hold a QPointer to the page, as it may be destroyed while
 * they wait.
 */
#include "quillet_pro_pc/pages/accounts/login_with_qr_page.h"

#include <zint.h>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <opencv2/imgproc.hpp>

#include "data_bridge/device/device_info.h"
#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/accounts/account_views.h"
#include "quillet_pro_pc/pages/accounts/login_with_email_page.h"
#include "quillet_pro_pc/services/apis/account_services.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// One row per ticket status: word is compared with the server's text, name is used by toString().
// A status without a row can't be parsed and prints as an empty string.
struct QrTicketWord {
    QrTicketStatus status;
    const char* word;
    const char* name;
};
constexpr QrTicketWord kTicketWords[] = {{QrTicketStatus::waiting, "WAITING", "waiting"},
                                         {QrTicketStatus::scanned, "SCANNED", "scanned"},
                                         {QrTicketStatus::confirmed, "CONFIRMED", "confirmed"},
                                         {QrTicketStatus::cancelled, "CANCELLED", "cancelled"},
                                         {QrTicketStatus::expired, "EXPIRED", "expired"}};

struct ZintSymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

}  // namespace

// Missing text and an unknown word both give none, which pollQrStatus() takes as no change.
// "SCANNED" gives scanned, while "scanned" gives none.
std::optional<QrTicketStatus> tryParseQrTicketStatus(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    for (const QrTicketWord& w : kTicketWords) {
        if (*text == QLatin1String(w.word)) {
            return w.status;
        }
    }
    return std::nullopt;
}

QString toString(QrTicketStatus status) {
    for (const QrTicketWord& w : kTicketWords) {
        if (w.status == status) {
            return QStringLiteral("QrTicketStatus.") + QLatin1String(w.name);
        }
    }
    return {};
}

QString toString(QrLoginStatus status) {
    // Indexed by the enum's value, so the order must follow QrLoginStatus; the lines in
    // setStatus() and the icons in paintEvent() depend on the same order.
    static const char* const names[] = {"normal", "loading", "scanned", "expired", "needRefresh", "loadFailed"};
    return QStringLiteral("QrLoginStatus.") + QLatin1String(names[static_cast<int>(status)]);
}

// ---- the card -----------------------------------------------------------------------------------------

QrCodeCard::QrCodeCard(QWidget* parent) : QWidget(parent) { setFixedSize(kSize, kSize); }

const QString& QrCodeCard::placeholderText() {
    // The visible text has 14 characters, so 51 blanks are added; the longer data gives the
    // placeholder a denser pattern.
    static const QString text = QStringLiteral("Quillet Pro 干杯").leftJustified(65, u' ');
    return text;
}

QImage QrCodeCard::codeImage(const QString& text, int size) {
    QImage image(size, size, QImage::Format_Grayscale8);
    // Filled white first, so the early returns below give a blank square rather than uninitialised
    // pixels.
    image.fill(Qt::white);
    std::unique_ptr<zint_symbol, ZintSymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        return image;
    }
    symbol->symbology = BARCODE_QRCODE;
    symbol->option_1 = 1;  // error correction level L
    // DATA_MODE takes the bytes as they are, so the UTF-8 form of the text goes into the code
    // unconverted.
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    const QByteArray bytes = text.toUtf8();
    // Results below ZINT_ERROR are success or warnings, and the symbol is still drawn for them.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size())) >=
            ZINT_ERROR ||
        symbol->width <= 0) {
        return image;
    }
    const int modules = symbol->width;
    QPainter painter(&image);
    // Kept fractional so that the modules fill the image exactly: 29 modules in 216 pixels are
    // about 7.45 pixels each. No white margin is left here; the card's kMargin supplies it.
    const double module = double(size) / modules;
    for (int r = 0; r < symbol->rows; ++r) {
        for (int c = 0; c < modules; ++c) {
            // Modules are packed eight to a byte, lowest bit first: column 10 is bit 2 of byte 1.
            if ((symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1) {
                painter.fillRect(QRectF(c * module, r * module, module, module), Qt::black);
            }
        }
    }
    return image;
}

// Hides QWidget::show() for calls through a QrCodeCard. It stores the new content and schedules a
// repaint; the code itself is drawn in paintEvent().
void QrCodeCard::show(const QString& text, QrLoginStatus status) {
    text_ = text;
    status_ = status;
    update();
}

void QrCodeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel inset puts the 1 pixel outline on pixel centres, which keeps its straight
    // edges sharp under antialiasing.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(frame, Qt::white);
    painter.setPen(QPen(QColor::fromRgba(Palette::kLine), 1));
    painter.drawPath(frame);
    // 240 less 12 on both sides leaves a 216 pixel square for the code.
    const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (!text_.isEmpty()) {
        painter.drawImage(inner, codeImage(text_, inner.width()));
    } else {
        // The blur is computed once and kept; the card's fixed size means the cached image always
        // fits.
        if (placeholder_.isNull()) {
            // The placeholder code, blurred (Gaussian, sigma 5 both ways): never an empty card.
            QImage code = codeImage(placeholderText(), inner.width());
            // The Mat wraps the image's own pixels without copying, so code must outlive it. The
            // row stride is passed because QImage may pad its lines.
            cv::Mat view(code.height(), code.width(), CV_8UC1, code.bits(), size_t(code.bytesPerLine()));
            cv::Mat blurred;
            cv::GaussianBlur(view, blurred, cv::Size(0, 0), 5, 5);
            // This QImage only borrows the memory of blurred, which is freed at the end of the
            // block; copy() gives the placeholder its own pixels.
            placeholder_ =
                QImage(blurred.data, blurred.cols, blurred.rows, int(blurred.step), QImage::Format_Grayscale8).copy();
        }
        painter.setOpacity(0.6);
        painter.drawImage(inner, placeholder_);
        // Back to full opacity, or the veil and the icon below would be faded too.
        painter.setOpacity(1);
    }
    if (status_ != QrLoginStatus::normal) {
        // The veil is black at alpha 46 (255 * 0.18 = 45.9, rounded) and reuses the frame path, so
        // it keeps the rounded corners.
        painter.fillPath(frame, QColor(0, 0, 0, qRound(255 * 0.18)));
        static const char* icons[] = {nullptr, "hourglass_empty", "check_circle", "error", "refresh", "error"};
        const char* icon = icons[static_cast<int>(status_)];
        if (icon) {
            const int side = 56;
            const QColor colour = status_ == QrLoginStatus::loading || status_ == QrLoginStatus::scanned
                                      ? QColor::fromRgba(AppButton::kGround)
                                      : QColor(Qt::white);
            painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side),
                               MaterialIcon::pixmap(QString::fromLatin1(icon), side, colour));
        }
    }
}

// ---- the page -----------------------------------------------------------------------------------------

LoginWithQrPage::LoginWithQrPage(DialogContext dialogContext, PageContext pageContext, UserBloc* users, QWidget* parent)
    : QWidget(parent), dialogContext_(dialogContext), pageContext_(pageContext), users_(users) {
    setAccessibleName(translate(QStringLiteral("Scan to Login")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PDialogAccountBar(dialogContext_, pageContext_, this));
    auto* column = new QVBoxLayout();
    column->setContentsMargins(40, 0, 40, 24);
    column->setSpacing(12);
    auto* title = createAccountTitle(accessibleName(), this);
    column->addWidget(title);
    auto* tip = new QLabel(translate(QStringLiteral("Please scan the code with the Quillet Pro mobile app")), this);
    tip->setWordWrap(true);
    column->addWidget(tip);
    column->addWidget(new DialogDivider(this));
    column->addStretch();
    card_ = new QrCodeCard(this);
    column->addWidget(card_, 0, Qt::AlignHCenter);
    statusLine_ = new QLabel(this);
    statusLine_->setAlignment(Qt::AlignCenter);
    statusLine_->setFixedHeight(24);
    QPalette grey = statusLine_->palette();
    grey.setColor(QPalette::WindowText, QColor::fromRgba(Palette::kTextLight));
    statusLine_->setPalette(grey);
    column->addWidget(statusLine_);
    refresh_ = AppButton::primary([this] { loadQrCode(); }, translate(QStringLiteral("Refresh QR Code")),
                                  {.size = AppButtonSize::min}, this);
    QSizePolicy keep = refresh_->sizePolicy();
    // The hidden button keeps its space, so the card doesn't jump when the button appears or goes.
    keep.setRetainSizeWhenHidden(true);
    refresh_->setSizePolicy(keep);
    column->addWidget(refresh_, 0, Qt::AlignHCenter);
    column->addStretch();
    layout->addLayout(column, 1);

    if (!pageContext_.canPop()) {
        corner_ = new LoginSwitchButton(
            QStringLiteral("mail"), translate(QStringLiteral("Login")),
            [this] {
                ContextNavigatorExt::replaceFadeTo(
                    this, [dialog = dialogContext_, users = users_](const PageContext& inner) -> QWidget* {
                        return new LoginWithEmailPage(dialog, inner, users);
                    });
            },
            this);
        corner_->raise();
    }
    // Must come after the card, status line and refresh button exist, since setStatus() uses all
    // three without null checks.
    setStatus(QrLoginStatus::loading);
    loadQrCode();
}

LoginWithQrPage::~LoginWithQrPage() {
    // Also covers closing the dialog in the middle of a log-in: the timer stops, then a ticket
    // that wasn't confirmed is withdrawn.
    stopPolling();
    cancelTicketIfNeeded();
}

void LoginWithQrPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (corner_) {
        corner_->move(isRightToLeft() ? width() - corner_->width() : 0, 0);
        corner_->raise();
    }
}

void LoginWithQrPage::setStatus(QrLoginStatus status) {
    status_ = status;
    static const char* lines[] = {nullptr,
                                  "Loading, please wait",
                                  "Scanned successfully, please confirm on your phone",
                                  "QR code has expired, please refresh",
                                  "Please refresh the QR code",
                                  "Failed to load QR code, please retry"};
    const char* line = lines[static_cast<int>(status)];
    const QString text = line ? translate(QString::fromLatin1(line)) : QString();
    // Compared before setText(), as afterwards the texts would always be equal. A repeated status
    // with the same text is thus not read out again.
    const bool news = text != statusLine_->text();
    statusLine_->setText(text);
    // What the user has to do next (confirm on the phone, refresh) is read out as it appears.
    if (news && status != QrLoginStatus::loading && !text.isEmpty()) {
        AccessibleDescriptor::announce(statusLine_);
    }
    refresh_->setVisible(status == QrLoginStatus::loadFailed || status == QrLoginStatus::needRefresh ||
                         status == QrLoginStatus::expired);
    // qrText_ isn't cleared on a reload, so the previous code stays under the veil until a new
    // ticket arrives; before the first ticket it is empty and the card shows the placeholder.
    card_->show(qrText_, status_);
}

// Static and free of page state, so its two waits can't touch a destroyed page. System "14.5" and
// app "2.1.0" would give "macOS 14.5 / Quillet Pro 2.1.0".
QCoro::Task<QString> LoginWithQrPage::buildDeviceInfo() {
    DevicePackageInfo& info = DevicePackageInfo::devicePackageInfo();
    const QString system = co_await info.systemVersion();
    const QString app = co_await info.appVersion();
    co_return QStringLiteral("macOS ") + system + QStringLiteral(" / Quillet Pro ") + app;
}

QCoro::Task<void> LoginWithQrPage::loadQrCode() {
    // The old ticket is dropped before anything is awaited, so its timer no longer ticks while the
    // new one is requested.
    stopPolling();
    cancelTicketIfNeeded();
    QPointer<LoginWithQrPage> self(this);
    setStatus(QrLoginStatus::loading);
    try {
        const QString device = co_await buildDeviceInfo();
        // The page may have been closed during the wait; this check comes before the next use of a
        // member, here and after the request.
        if (!self) {
            co_return;
        }
        AccountService service;
        const ApiResponse<QrLoginGenerateResult> answer = co_await service.generateQrLogin(device);
        if (!self) {
            co_return;
        }
        if (!answer.success || !answer.data) {
            setStatus(QrLoginStatus::loadFailed);
            AppToast::error(answer.msg.value_or(QStringLiteral("Unknown error")));
            co_return;
        }
        // The ticket must be stored before polling starts, because pollQrStatus() returns at once
        // without an id and secret.
        ticketId_ = answer.data->qrId;
        ticketSecret_ = answer.data->qrSecret;
        qrText_ = answer.data->content;
        setStatus(QrLoginStatus::normal);
        startPolling();
    } catch (...) {
        // Only the status change needs the page; the toast is shown even if the page has gone.
        if (self) {
            setStatus(QrLoginStatus::loadFailed);
        }
        ApiServiceCallbackUtil::showErrorToast(std::current_exception());
    }
}

void LoginWithQrPage::startPolling() {
    stopPolling();
    pollTimer_ = TimerSource::current().createTimer();
    connect(pollTimer_.get(), &KitTimer::timeout, this, [this] { pollQrStatus(); });
    pollTimer_->start(kPollMs, false);
}

void LoginWithQrPage::stopPolling() {
    if (pollTimer_) {
        pollTimer_->stop();
        // Deleted later rather than here, because this can run inside the timer's own timeout
        // signal. release() gives up ownership first, which leaves pollTimer_ null and makes a
        // second call harmless.
        pollTimer_.release()->deleteLater();
    }
}

QCoro::Task<void> LoginWithQrPage::pollQrStatus() {
    // One request at a time: if an answer takes 3 seconds, the ticks in between return here
    // instead of piling up requests.
    if (!ticketId_ || !ticketSecret_ || isPolling_) {
        co_return;
    }
    QPointer<LoginWithQrPage> self(this);
    isPolling_ = true;
    try {
        AccountService service;
        const ApiResponse<QrLoginStatusResult> answer = co_await service.getQrLoginStatus(*ticketId_, *ticketSecret_);
        if (self && answer.success && answer.data) {
            // -1 matches no case, so a missing or unknown status leaves the page as it is and
            // polling goes on.
            switch (tryParseQrTicketStatus(answer.data->status).value_or(QrTicketStatus(-1))) {
                case QrTicketStatus::waiting:
                    // Acts only on a change, which avoids a repaint every second. A ticket that
                    // returns from scanned to waiting shows the plain code again.
                    if (status_ != QrLoginStatus::normal) {
                        setStatus(QrLoginStatus::normal);
                    }
                    break;
                case QrTicketStatus::scanned:
                    if (status_ != QrLoginStatus::scanned) {
                        setStatus(QrLoginStatus::scanned);
                    }
                    break;
                case QrTicketStatus::confirmed:
                    // A confirmation without a user is not accepted yet; polling continues until
                    // the user data comes along.
                    if (answer.data->loginUser) {
                        stopPolling();
                        // Set before the log-in is handed over, because that closes the dialog and
                        // the destructor must not cancel a ticket that was just used.
                        loginConfirmed_ = true;
                        if (users_) {
                            users_->add(UserLoggedIn{*answer.data->loginUser, false});
                        }
                    }
                    break;
                case QrTicketStatus::cancelled:
                    stopPolling();
                    setStatus(QrLoginStatus::needRefresh);
                    break;
                case QrTicketStatus::expired:
                    stopPolling();
                    setStatus(QrLoginStatus::expired);
                    break;
            }
        }
    } catch (...) {
        // A failed status request is silent; the next tick asks again.
    }
    // Reached after success and failure alike; without the reset no later tick would send a
    // request. The page is checked again since handing over the log-in may have ended it.
    if (self) {
        isPolling_ = false;
    }
}

void LoginWithQrPage::cancelTicketIfNeeded() {
    if (!ticketId_ || !ticketSecret_ || loginConfirmed_) {
        return;
    }
    // Fire and forget: the answer and any failure are ignored.
    [](QString id, QString secret) -> QCoro::Task<void> {
        // The id and secret are by-value parameters, so they live in the coroutine's frame and
        // remain valid after the destructor that started it has finished.
        try {
            AccountService service;
            (void)co_await service.cancelQrLogin(id, secret);
        } catch (...) {
        }
    }(*ticketId_, *ticketSecret_);
}

}  // namespace qp
