/*
 * Builds the program's standard modal dialogs: messages, yes/no questions, text and password
 * entry, a token-expired notice and an account window with nested pages. Apart from the account
 * window, each fills a CustomDialogOptions frame and gives openCustomDialog a builder that creates
 * the content once a DialogContext exists. Buttons end a dialog through dc.pop, and the popped
 * value travels back in a Completion<std::any>. The coroutine functions await that completion and
 * use resultAs to turn it into a bool or string. The one piece of state kept between calls is the
 * flag that allows a single token-expired notice at a time.
 */
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// Every button gets stretch 1, so the buttons share the width evenly whatever their text. The row
// takes ownership of the buttons through its layout, and has no parent itself until the caller
// adds it to a column.
QWidget* buttonRow(const std::vector<QWidget*>& buttons, int spacing, QMargins margins) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    for (QWidget* button : buttons) {
        layout->addWidget(button, 1);
    }
    return row;
}

// True from just before the token-expired notice opens until its result arrives. It is a plain
// bool without synchronisation, so it must be touched from the GUI thread only, like the widgets
// around it.
bool g_tokenExpiredLock = false;

}  // namespace

// The buttons only run their callbacks and do not close the dialog: onConfirm and o.onCancel have
// to call dc.pop themselves. With an empty callback a click has no effect.
Completion<std::any> PDialog::openMessageWithConfirm(QWidget* context, const QString& message, DialogCallback onConfirm,
                                                     std::optional<QString> title, MessageConfirmOptions o) {
    CustomDialogOptions frame;
    frame.barrierDismissible = o.barrierDismissible;
    frame.dialogHeight = o.dialogHeight;
    frame.dialogWidth = o.dialogWidth;
    frame.showCloseButton = o.showCloseButton;
    frame.title = std::move(title);
    // Held as a QPointer so that the builder sees null, not a dangling pointer, if the widget is
    // destroyed before the content is built. Adding it to the column hands its ownership to the
    // content.
    QPointer<QWidget> under = o.widgetContentUnderMessage;
    return openCustomDialog(
        context,
        [=](const DialogContext& dc, const PageContext& pc) -> QWidget* {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(0);
            auto* messageBox = new QWidget(content);
            auto* messageLayout = new QVBoxLayout(messageBox);
            messageLayout->setContentsMargins(o.messagePadding);
            messageLayout->addWidget(new MessageText(message), 0, Qt::AlignTop);
            messageLayout->addStretch(1);
            // The message box alone has a stretch factor, so it absorbs the spare height and
            // pushes the extra widget and the buttons to the bottom edge.
            column->addWidget(messageBox, 1);
            if (under) {
                column->addWidget(under);
            }
            std::vector<QWidget*> buttons;
            if (o.showCancelButton) {
                // Copied out of o so that the click handler carries just this callback, not the
                // whole options struct.
                auto onCancel = o.onCancel;
                buttons.push_back(AppButton::grey(
                    [onCancel, dc, pc] {
                        if (onCancel) {
                            onCancel(dc, pc);
                        }
                    },
                    o.cancelButtonTitle.value_or(translate("Cancel"))));
                buttons.back()->setObjectName("cancelButton");
            }
            if (o.showConfirmButton) {
                buttons.push_back(AppButton::primary(
                    [onConfirm, dc, pc] {
                        if (onConfirm) {
                            onConfirm(dc, pc);
                        }
                    },
                    o.confirmButtonTitle.value_or(translate("Confirm"))));
                buttons.back()->setObjectName("confirmButton");
            }
            // With both buttons switched off no row is added. The row needs no margins of its own
            // because the column already keeps 16 pixels on each side.
            if (!buttons.empty()) {
                column->addWidget(buttonRow(buttons, 24, QMargins()));
            }
            return content;
        },
        frame);
}

// Each builder receives the dialog's context and decides what its button pops, so the meaning of
// the result is set by the caller. The height is fixed at 200; only the width can be chosen.
Completion<std::any> PDialog::openMessageWithButtons(QWidget* context, std::optional<QString> title,
                                                     const QString& message, qreal dialogWidth, bool barrierDismissible,
                                                     std::vector<DialogButtonBuilder> buttonBuilders,
                                                     MessageButtonsOptions o) {
    CustomDialogOptions frame;
    frame.barrierColor = o.barrierColor;
    frame.barrierDismissible = barrierDismissible;
    frame.dialogHeight = 200;
    frame.dialogWidth = dialogWidth;
    frame.showCloseButton = true;
    frame.title = std::move(title);
    return openCustomDialog(
        context,
        [=](const DialogContext& dc, const PageContext& pc) -> QWidget* {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            // No margins here, unlike openMessageWithConfirm: the message box and the button row
            // each bring their own, since their insets differ (20 and 18 at the sides).
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            auto* messageBox = new QWidget(content);
            auto* messageLayout = new QVBoxLayout(messageBox);
            messageLayout->setContentsMargins(20, 24, 20, 24);
            messageLayout->addWidget(new MessageText(message, 14, o.messageAlign), 0, Qt::AlignTop);
            messageLayout->addStretch(1);
            column->addWidget(messageBox, 1);
            std::vector<QWidget*> buttons;
            for (const auto& build : buttonBuilders) {
                // Passes over an empty builder and one that returns null, so a caller can leave a
                // button out; the others then share the full row.
                if (QWidget* button = build ? build(dc, pc) : nullptr) {
                    buttons.push_back(button);
                }
            }
            column->addWidget(buttonRow(buttons, 14, QMargins(18, 0, 18, 18)));
            return content;
        },
        frame);
}

namespace {

// Common base of the two yes/no dialogs. Cancel pops false and the second button pops true in both
// forms; danger changes only that button's style, label and object name. A missing title becomes
// the translated "Tip".
Completion<std::any> openYesNo(QWidget* context, std::optional<QString> title, const QString& message,
                               bool barrierDismissible, std::optional<QColor> barrierColor, bool danger) {
    std::vector<DialogButtonBuilder> builders{
        [](const DialogContext& dc, const PageContext&) -> QWidget* {
            // The context is captured by copy because the click comes long after the builder has
            // returned and its reference parameter is gone.
            auto* b = AppButton::grey([dc] { dc.pop(false); }, translate("Cancel"));
            b->setObjectName("cancelButton");
            return b;
        },
        [danger](const DialogContext& dc, const PageContext&) -> QWidget* {
            AppButton* b = danger ? AppButton::danger([dc] { dc.pop(true); }, translate("Delete"))
                                  : AppButton::primary([dc] { dc.pop(true); }, translate("Confirm"));
            b->setObjectName(danger ? "deleteButton" : "confirmButton");
            return b;
        },
    };
    MessageButtonsOptions options;
    options.barrierColor = barrierColor;
    options.messageAlign = Qt::AlignLeft;
    return PDialog::openMessageWithButtons(context, title ? title : std::optional<QString>(translate("Tip")), message,
                                           430, barrierDismissible, std::move(builders), options);
}

}  // namespace

// The coroutine frame stores message as a reference, not a copy. That holds because the text is
// copied into the dialog's builder before the first co_await; using message after the co_await
// could read a string the caller has already destroyed.
QCoro::Task<bool> PDialog::showCancelConfirmDialog(QWidget* context, const QString& message, YesNoOptions options) {
    auto result = openYesNo(context, options.title, message, options.barrierDismissible, std::nullopt, false);
    // A result that carries no bool counts as false, so a dialog closed without an answer is never
    // taken as a confirmation.
    co_return resultAs<bool>(co_await result).value_or(false);
}

// Default texts are filled in before the dialog opens. As in showCancelConfirmDialog, a missing
// answer reads as false, so the caller should delete only on true.
QCoro::Task<bool> PDialog::showDeleteConfirmDialog(QWidget* context, DeleteConfirmOptions options) {
    auto result =
        openYesNo(context, options.title, options.message.value_or(translate("Are you sure you want to delete this?")),
                  options.barrierDismissible, options.barrierColor, true);
    co_return resultAs<bool>(co_await result).value_or(false);
}

// Completes with the typed QString on Confirm and with no value on Cancel. The barrier does not
// dismiss it, which keeps a stray click outside from throwing away typed text.
Completion<std::any> PDialog::openInputDialog(QWidget* context, std::optional<QString> title, InputDialogOptions o) {
    CustomDialogOptions frame;
    frame.title = std::move(title);
    frame.showCloseButton = true;
    frame.barrierDismissible = false;
    frame.dialogWidth = 430;
    frame.dialogHeight = o.dialogHeight;
    QPointer<QWidget> subMessage = o.subMessage;
    return openCustomDialog(
        context,
        [=](const DialogContext& dc, const PageContext&) -> QWidget* {
            // Shared by the field's change handler and the Confirm handler, both of which outlive
            // this builder call, hence the shared_ptr. It starts with the initial content so that
            // Confirm without any editing returns that text.
            auto current = std::make_shared<QString>(o.initContent.value_or(QString()));
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(18, 20, 18, 18);
            column->setSpacing(0);
            if (!o.dialogMessage.isEmpty()) {
                auto* message = new MessageText(o.dialogMessage, 14, Qt::AlignLeft, 2);
                message->setObjectName("dialogMessage");
                column->addWidget(message);
                column->addSpacing(14);
                if (subMessage) {
                    column->addWidget(subMessage);
                    column->addSpacing(14);
                }
            } else if (subMessage) {
                // Shown only under a message.
                subMessage->hide();
                // On this path the widget enters no layout, so the content never becomes its owner
                // and it has to be released here.
                subMessage->deleteLater();
            }
            AppTextFieldConfig field;
            field.hintText = o.hintText;
            field.initialText = o.initContent;
            field.isPassword = o.isPassword;
            field.maxLines = 1;
            field.enabled = true;
            field.contentPadding = QMargins(16, 13, 16, 13);
            // Without a maxLength the input is not limited.
            if (o.maxLength) {
                field.inputFormatters.append(lengthLimitingFormatter(*o.maxLength));
            }
            field.onChanged = [current](const QString& text) { *current = text; };
            auto* input = new AppTextField(true, field, content);
            input->setObjectName("inputField");
            column->addWidget(input);
            column->addStretch(1);
            auto* cancel = AppButton::grey([dc] { dc.pop(); }, translate("Cancel"));
            cancel->setObjectName("cancelButton");
            const QString emptyTip = o.emptyTipText.value_or(translate("Please Input Template Name"));
            auto* confirm = AppButton::primary(
                [dc, current, emptyTip] {
                    // Trimming serves the check only. Three blanks bring up the warning and leave
                    // the dialog open, while " a " is returned with its blanks intact, which
                    // matters for passwords.
                    if (current->trimmed().isEmpty()) {
                        AppToast::warning(emptyTip);
                        return;
                    }
                    // The explicit QString fixes the type stored in the std::any, which must match
                    // the resultAs<QString> of the awaiting functions.
                    dc.pop(QString(*current));
                },
                translate("Confirm"));
            confirm->setObjectName("confirmButton");
            column->addWidget(buttonRow({cancel, confirm}, 24, QMargins()));
            return content;
        },
        frame);
}

// Returns nullopt when the dialog ends without a text. Confirm refuses blank input, so callers
// need not treat an empty string as a way of cancelling.
QCoro::Task<std::optional<QString>> PDialog::showInputDialog(QWidget* context, std::optional<QString> title,
                                                             InputDialogOptions options) {
    auto result = openInputDialog(context, std::move(title), std::move(options));
    co_return resultAs<QString>(co_await result);
}

QCoro::Task<std::optional<QString>> PDialog::showPasswordDialog(QWidget* context, std::optional<QString> errorText,
                                                                std::optional<QString> message) {
    InputDialogOptions o;
    o.dialogMessage = message.value_or(QString());
    o.emptyTipText = translate("Password cannot be empty");
    o.hintText = translate("Please enter the PDF password");
    o.isPassword = true;
    // The frame height is fixed up front, so the extra error label gets 15 more pixels here.
    o.dialogHeight = errorText ? 255 : 240;
    if (errorText) {
        // Created without a parent: openInputDialog either places it in its column or deletes it.
        auto* error = new MessageText(*errorText, 14, Qt::AlignLeft, std::nullopt, QColor::fromRgba(Palette::kDanger));
        error->setObjectName("errorText");
        o.subMessage = error;
    }
    auto result = openInputDialog(context, translate("The current PDF is encrypted."), o);
    co_return resultAs<QString>(co_await result);
}

// Keeps three outcomes apart: true for Save, false for Cancel and nullopt when the dialog closes
// without an answer. Callers should not fold nullopt into false if declining and backing out
// differ for them.
QCoro::Task<std::optional<bool>> PDialog::showSavaTemplate(QWidget* context) {
    MessageConfirmOptions o;
    o.barrierDismissible = false;
    o.confirmButtonTitle = translate("Save");
    o.cancelButtonTitle = translate("Cancel");
    // Needed because openMessageWithConfirm leaves closing to the callback; without it Cancel
    // would do nothing.
    o.onCancel = [](const DialogContext& dc, const PageContext&) { dc.pop(false); };
    auto result = openMessageWithConfirm(
        context, translate("Do you want to save the current template?"),
        [](const DialogContext& dc, const PageContext&) { dc.pop(true); }, translate("Tip"), o);
    co_return resultAs<bool>(co_await result);
}

bool PDialog::isTokenExpiredNoticeOpen() { return g_tokenExpiredLock; }

// Repeated calls while the notice is open return at once, so several expired requests lead to one
// dialog.
void PDialog::showTokenExpiredDialog(QWidget* context) {
    if (g_tokenExpiredLock) {
        return;
    }
    // Set before any route is popped, so that a call made as a consequence of the popping already
    // finds the flag raised.
    g_tokenExpiredLock = true;
    // The window is looked up before popUntilFirst, since context may belong to a page or dialog
    // that the popping removes.
    QWidget* window = context ? context->window() : RootNavigator::instance().host();
    RootNavigator::instance().popUntilFirst();
    MessageConfirmOptions o;
    // With cancel, close button and barrier all off, the confirm button is the way out, and its
    // callback pops the dialog.
    o.showCancelButton = false;
    o.showCloseButton = false;
    o.barrierDismissible = false;
    auto result = openMessageWithConfirm(
        window, translate("Token Expired Content"), [](const DialogContext& dc, const PageContext&) { dc.pop(); },
        translate("Tip"), o);
    // Lowers the flag once the notice has closed; otherwise no later expiry could be announced.
    result.then([](const std::any&) { g_tokenExpiredLock = false; });
}

// Assembles its own route and surface in place of openCustomDialog. The outer navigator fills the
// surface and holds a row with the side widget and an inner navigator. The page builder gets both
// contexts, so a page can navigate beside the side widget or across the whole dialog.
Completion<std::any> PDialog::openAccountDialog(AccountPageBuilder pageBuilder, AccountWrapper wrapper,
                                                QWidget* context) {
    QWidget* window = context ? context->window() : RootNavigator::instance().host();
    if (!window) {
        qWarning("PDialog: no window to open the account dialog in");
        // Returns an already completed result, so that showAccountDialog's co_await finishes and
        // does not wait for a dialog that never opened.
        Completion<std::any> none;
        none.complete({});
        return none;
    }
    auto* route = new DialogRoute(window, QColor(Qt::transparent), false);
    auto* surface = new DialogSurface(QSizeF(920, 600), AppDialogTheme::largeDialogBoxShadow());
    auto* outer = new PageNavigator(surface->box());
    auto* boxLayout = new QVBoxLayout(surface->box());
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(outer);
    const DialogContext dc(route);
    // Both builder lambdas capture locals by reference, so they must run before push returns.
    // Defer them and pageBuilder, wrapper and dc would be gone.
    outer->push([&](const PageContext& outerContext) -> QWidget* {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        rowLayout->addWidget(new AccountSideWidget(row));
        auto* inner = new PageNavigator(row);
        inner->setObjectName("accountPages");
        rowLayout->addWidget(inner, 1);
        inner->push([&](const PageContext& innerContext) -> QWidget* {
            return pageBuilder ? pageBuilder(dc, outerContext, innerContext) : nullptr;
        });
        // Without a wrapper, or when it returns null, the plain row is used as the page.
        QWidget* wrapped = wrapper ? wrapper(dc, row) : row;
        return wrapped ? wrapped : row;
    });
    // Handed over last, when the navigators and first pages are already in place.
    route->setSurface(surface);
    return route->result();
}

// Finishes when the dialog closes and drops whatever value it was popped with.
QCoro::Task<void> PDialog::showAccountDialog(AccountPageBuilder pageBuilder, AccountWrapper wrapper, QWidget* context) {
    auto result = openAccountDialog(std::move(pageBuilder), std::move(wrapper), context);
    co_await result;
}

}  // namespace qp
