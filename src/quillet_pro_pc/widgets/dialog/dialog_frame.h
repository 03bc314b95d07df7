// The frame every dialog opens in: a fixed-size rounded box with a drop shadow, an optional title
// bar with a close button, a thin divider and the caller's content, with a page navigator of its
// own. `PDialog::showCustomDialog` opens it; the standard dialogs are built on it.
//
//   std::optional<bool> ok = co_await PDialog::showCustomDialog<bool>(
//       this,
//       [](const DialogContext& dialog, const PageContext& page) -> QWidget* {
//           return AppButton::primary([dialog] { dialog.pop(true); }, translate("Confirm"));
//       },
//       {.dialogHeight = 520, .dialogWidth = 720, .titleKey = QStringLiteral("Printer settings")});
//
//   std::optional<QString> name = co_await PDialog::showInputDialog(this, translate("Rename"),
//                                                                   {.initContent = oldName});
#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QPointF>
#include <QWidget>
#include <any>
#include <functional>
#include <optional>
#include <vector>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "ui_kit/palette/palette.h"

namespace qp {

class AppButton;

struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;
    bool operator==(const BoxShadow&) const = default;
};

// The shadows of a rounded box, drawn into a transparent picture of `canvas` size; the box's own
// area is left clear.
QImage paintBoxShadows(QSize canvas, const QRectF& box, qreal radius, const std::vector<BoxShadow>& shadows);

// The same shadows kept small: drawn once around a box just large enough for its corners, and painted at
// the full size in nine parts, the corners as they are and the middle row and column repeated along the
// edges. Along a straight edge every row (or column) of the shadows is the same, so the parts give the
// pixels of the whole picture in a fraction of its memory and of the time to blur it.
class BoxShadowPicture {
  public:
    BoxShadowPicture() = default;
    BoxShadowPicture(QSize canvas, const QRect& box, qreal radius, const std::vector<BoxShadow>& shadows);

    QSize canvasSize() const { return canvas_; }
    // What is kept: the picture of the small box.
    const QImage& part() const { return part_; }
    // Draws the shadows of the whole canvas with its top left corner at the painter's origin.
    void paint(QPainter& painter) const;

  private:
    QSize canvas_;
    QImage part_;
    QPoint repeatAt_;  // the column and row of the part that stand for the middle of the edges
};

class AppDialogTheme {
  public:
    static const std::vector<BoxShadow>& mediumDialogBoxShadow();
    static const std::vector<BoxShadow>& largeDialogBoxShadow();
    static const std::vector<BoxShadow>& smallDialogBoxShadow();
    // Large from a width of 650 on, medium below.
    static const std::vector<BoxShadow>& shadowForWidth(qreal width);
};

// The rounded box of a dialog with its shadow around it: `box()` is exactly the requested size.
class DialogSurface : public QWidget {
    Q_OBJECT
  public:
    static constexpr qreal kRadius = 12;
    static constexpr int kShadowExtent = 48;

    DialogSurface(QSizeF boxSize, std::vector<BoxShadow> shadows, QWidget* parent = nullptr);
    QWidget* box() const { return box_; }
    const std::vector<BoxShadow>& shadows() const { return shadows_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSizeF boxSize_;
    std::vector<BoxShadow> shadows_;
    QWidget* box_;
    BoxShadowPicture shadowCache_;
};

// A 1-high divider line.
class DialogDivider : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kColor = Palette::kDialogDivider;
    explicit DialogDivider(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The back arrow of a dialog page; shown only while the page navigator can go back.
class AppDefaultBackButton : public QWidget {
    Q_OBJECT
  public:
    explicit AppDefaultBackButton(PageContext context, QWidget* parent = nullptr);
    AppButton* button() const { return button_; }

  private:
    void refresh();
    PageContext context_;
    AppButton* button_;
};

struct PDialogAppBarOptions {
    std::optional<QString> title;
    // The string-table key of the title: the bar shows its text in the language in force and
    // follows every later language switch. Takes the place of `title`.
    std::optional<QString> titleKey;
    bool showCloseButton = true;
    std::function<void()> onClose;  // replaces the default close
    QWidget* leading = nullptr;     // put in the back-button place
};

// The dialog title bar: back place, title, close button; 48 high.
class PDialogAppBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 48;
    PDialogAppBar(DialogContext dialogContext, PageContext context, PDialogAppBarOptions options = {},
                  QWidget* parent = nullptr);

    AppButton* closeButton() const { return closeButton_; }
    AppDefaultBackButton* backButton() const { return backButton_; }
    QLabel* titleLabel() const { return title_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    AppButton* closeButton_ = nullptr;
    AppDefaultBackButton* backButton_ = nullptr;
    QLabel* title_ = nullptr;
    std::optional<QString> titleKey_;
};

// The lighter bar of the account pages: back arrow (while the pages can go back) and close.
class PDialogAccountBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 50;
    PDialogAccountBar(DialogContext dialogContext, PageContext context, QWidget* parent = nullptr);
    AppButton* closeButton() const { return closeButton_; }
    AppButton* backButton() const { return backButton_; }

  private:
    void refresh();
    PageContext context_;
    AppButton* closeButton_;
    AppButton* backButton_;
};

// A text with a line height of 1.5 font sizes, wrapped, optionally cut after some lines with an
// ellipsis.
class MessageText : public QWidget {
    Q_OBJECT
  public:
    MessageText(QString text, qreal fontSize = 14, Qt::Alignment alignment = Qt::AlignLeft,
                std::optional<int> maxLines = std::nullopt, QColor color = QColor::fromRgba(Palette::kTextDark),
                QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    // The lines drawn at a width, after any cut.
    QStringList linesForWidth(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont textFont() const;
    QString text_;
    qreal fontSize_;
    Qt::Alignment alignment_;
    std::optional<int> maxLines_;
    QColor color_;
};

using DialogButtonBuilder = DialogBuilder;
using DialogCallback = std::function<void(const DialogContext& dialogContext, const PageContext& pageContext)>;

struct MessageConfirmOptions {
    bool barrierDismissible = true;
    std::optional<QString> cancelButtonTitle;
    std::optional<QString> confirmButtonTitle;
    qreal dialogHeight = 200;
    qreal dialogWidth = 408;
    QMargins messagePadding;
    DialogCallback onCancel;  // none: Cancel does nothing
    bool showCancelButton = true;
    bool showCloseButton = true;
    bool showConfirmButton = true;
    QWidget* widgetContentUnderMessage = nullptr;
};

struct MessageButtonsOptions {
    std::optional<QColor> barrierColor;  // none: the dimming barrier
    Qt::Alignment messageAlign = Qt::AlignHCenter;
};

struct InputDialogOptions {
    qreal dialogHeight = 200;
    QString dialogMessage;
    std::optional<QString> emptyTipText;
    std::optional<QString> hintText;
    std::optional<QString> initContent;
    bool isPassword = false;
    std::optional<int> maxLength;
    QWidget* subMessage = nullptr;
};

struct YesNoOptions {
    bool barrierDismissible = true;
    std::optional<QString> title;
};

struct DeleteConfirmOptions {
    std::optional<QColor> barrierColor;
    bool barrierDismissible = true;
    std::optional<QString> message;
    std::optional<QString> title;
};

using AccountPageBuilder = std::function<QWidget*(const DialogContext& dialogContext, const PageContext& outerPage,
                                                  const PageContext& innerPage)>;
using AccountWrapper = std::function<QWidget*(const DialogContext& dialogContext, QWidget* row)>;

// The left panel of the account dialog: 420 wide, white, with the side picture fitted to the height.
class AccountSideWidget : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 420;
    explicit AccountSideWidget(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class PDialog {
  public:
    // Opens the frame and completes with what the dialog was closed with: none for the close
    // button, the barrier or a close without a value (or a value of another type).
    template <typename T>
    static QCoro::Task<std::optional<T>> showCustomDialog(QWidget* context, DialogBuilder builder,
                                                          CustomDialogOptions options = {}) {
        auto result = openCustomDialog(context, std::move(builder), std::move(options));
        co_return resultAs<T>(co_await result);
    }
    // The untyped form: the route's result slot.
    static Completion<std::any> openCustomDialog(QWidget* context, DialogBuilder builder, CustomDialogOptions options);

    template <typename T>
    static QCoro::Task<std::optional<T>> showMessageWithConfirmDialog(QWidget* context, const QString& message,
                                                                      DialogCallback onConfirm,
                                                                      std::optional<QString> title,
                                                                      MessageConfirmOptions options = {}) {
        auto result = openMessageWithConfirm(context, message, std::move(onConfirm), std::move(title), options);
        co_return resultAs<T>(co_await result);
    }
    static Completion<std::any> openMessageWithConfirm(QWidget* context, const QString& message,
                                                       DialogCallback onConfirm, std::optional<QString> title,
                                                       MessageConfirmOptions options);

    template <typename T>
    static QCoro::Task<std::optional<T>> showMessageWithButtonsDialog(QWidget* context, std::optional<QString> title,
                                                                      const QString& message, qreal dialogWidth,
                                                                      bool barrierDismissible,
                                                                      std::vector<DialogButtonBuilder> buttonBuilders,
                                                                      MessageButtonsOptions options = {}) {
        auto result = openMessageWithButtons(context, std::move(title), message, dialogWidth, barrierDismissible,
                                             std::move(buttonBuilders), options);
        co_return resultAs<T>(co_await result);
    }
    static Completion<std::any> openMessageWithButtons(QWidget* context, std::optional<QString> title,
                                                       const QString& message, qreal dialogWidth,
                                                       bool barrierDismissible,
                                                       std::vector<DialogButtonBuilder> buttonBuilders,
                                                       MessageButtonsOptions options);

    // True for Confirm, false in every other case.
    static QCoro::Task<bool> showCancelConfirmDialog(QWidget* context, const QString& message,
                                                     YesNoOptions options = {});
    // True for Delete, false in every other case.
    static QCoro::Task<bool> showDeleteConfirmDialog(QWidget* context, DeleteConfirmOptions options = {});
    // The typed text (untrimmed) on Confirm with text that is not blank; none when cancelled or closed.
    static QCoro::Task<std::optional<QString>> showInputDialog(QWidget* context, std::optional<QString> title,
                                                               InputDialogOptions options = {});
    static Completion<std::any> openInputDialog(QWidget* context, std::optional<QString> title,
                                                InputDialogOptions options);
    static QCoro::Task<std::optional<QString>> showPasswordDialog(QWidget* context, std::optional<QString> errorText,
                                                                  std::optional<QString> message);
    // True (Save), false (Cancel), none (close button).
    static QCoro::Task<std::optional<bool>> showSavaTemplate(QWidget* context);
    // Returns at once; shows the notice unless one is already open.
    static void showTokenExpiredDialog(QWidget* context);
    static bool isTokenExpiredNoticeOpen();
    // Completes when the account dialog closes.
    static QCoro::Task<void> showAccountDialog(AccountPageBuilder pageBuilder, AccountWrapper wrapper,
                                               QWidget* context);
    static Completion<std::any> openAccountDialog(AccountPageBuilder pageBuilder, AccountWrapper wrapper,
                                                  QWidget* context);

    // The title the dialog shows now (its name for assistive technology), empty when none.
    static QString shownTitle(const DialogRoute* route);

    template <typename T>
    static std::optional<T> resultAs(const std::any& value) {
        if (!value.has_value()) {
            return std::nullopt;
        }
        if (const T* typed = std::any_cast<T>(&value)) {
            return *typed;
        }
        warnWrongResultType(value.type().name());
        return std::nullopt;
    }

  private:
    static void warnWrongResultType(const char* typeName);
};

}  // namespace qp
