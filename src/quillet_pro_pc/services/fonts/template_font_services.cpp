#include "quillet_pro_pc/services/fonts/template_font_services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

QString FontMissingReport::message(const QString& head, const QString& cannotDownloadLabel,
                                   const QString& unsupportedLabel) const {
    QStringList lines{head};
    const QString separator = QStringLiteral("、");
    if (!cannotDownloadNames.isEmpty()) {
        lines << cannotDownloadLabel + QLatin1Char(' ') + cannotDownloadNames.join(separator);
    }
    if (!removedFromAccountNames.isEmpty()) {
        lines << cannotDownloadLabel + QLatin1Char(' ') + removedFromAccountNames.join(separator);
    }
    if (!unsupportedNames.isEmpty()) {
        lines << unsupportedLabel + QLatin1Char(' ') + unsupportedNames.join(separator);
    }
    return lines.join(QLatin1Char('\n'));
}

FontMissingReport FontMissingResolver::resolve(const QList<DrawAttributeItem>&, const QSet<QString>& missingAddresses,
                                               const QStringList& missing) {
    FontMissingReport report;
    QStringList addresses(missingAddresses.begin(), missingAddresses.end());
    std::sort(addresses.begin(), addresses.end());
    report.missingAddresses = addresses;
    for (const QString& address : addresses) {
        report.missingKeys.insert(address);
    }
    for (const QString& key : missing) {
        if (!key.isEmpty()) {
            report.missingKeys.insert(key);
        }
    }
    return report;
}

QString FontCloudDedup::fontUrlBasename(const QString& url) {
    QString path = url;
    const int cut = int(std::min(path.indexOf(QLatin1Char('?')) < 0 ? path.size() : path.indexOf(QLatin1Char('?')),
                                 path.indexOf(QLatin1Char('#')) < 0 ? path.size() : path.indexOf(QLatin1Char('#'))));
    path = path.left(cut);
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

// ---- download controller ------------------------------------------------------------------------

FontDownloadController::FontDownloadController(QList<std::pair<QString, QString>> fonts, QObject* parent)
    : QObject(parent), fonts_(std::move(fonts)), cancelToken_(new CancelToken(this)) {
    for (const auto& [key, name] : fonts_) {
        if (!progress_.contains(key)) {
            progressKeys_.append(key);
            progress_.insert(key, 0.0);
        }
    }
}

QString FontDownloadController::displayName(const QString& key) const {
    for (const auto& [font, name] : fonts_) {
        if (font == key) {
            return name;
        }
    }
    return {};
}

QCoro::Task<void> FontDownloadController::run(Task task) {
    QPointer<FontDownloadController> self(this);
    task_ = task;
    running_ = true;
    error_.clear();
    cancelToken_ = new CancelToken(this);
    emit changed();
    QString failure;
    try {
        auto running = task(*this);
        co_await std::move(running);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty()) {
            failure = kFailText;
        }
    } catch (...) {
        failure = kFailText;
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        error_ = failure;
    }
    running_ = false;
    emit changed();
    if (error_.isEmpty() && allSucceeded() && onAllDone) {
        onAllDone();
    }
}

void FontDownloadController::retry() {
    if (!task_ || running_) {
        return;
    }
    // The run ends on its own; the controller outlives it or the run stops at its guard.
    [](QPointer<FontDownloadController> self, Task task) -> QCoro::Task<void> {
        if (self) {
            co_await self->run(std::move(task));
        }
    }(this, task_);
}

void FontDownloadController::setProgress(const QString& key, double fraction) {
    if (!progress_.contains(key)) {
        progressKeys_.append(key);
    }
    progress_.insert(key, std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
    emit changed();
}

void FontDownloadController::complete(const QString& key) {
    succeeded_.insert(key);
    if (!progress_.contains(key)) {
        progressKeys_.append(key);
    }
    progress_.insert(key, 1.0);
}

void FontDownloadController::fail() {
    error_ = kFailText;
    emit changed();
}

FontDownloadProgressDialog::FontDownloadProgressDialog(FontDownloadController* controller,
                                                       std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("fontDownloadProgress"));
    // Focus rests on the body while no button is shown.
    setFocusPolicy(Qt::StrongFocus);
    AccessibleDescriptor::of(this).name([] { return translate(QStringLiteral("Download Font")); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    rows_->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    failure_ = new QLabel(translate(FontDownloadController::kFailText), this);
    failure_->setObjectName(QStringLiteral("fontDownloadFailure"));
    static_cast<QLabel*>(failure_)->setWordWrap(true);
    failure_->setStyleSheet(QStringLiteral("color: #E5484D;"));
    layout->addWidget(failure_);
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* cancel = PButton::grey(
        [onCancel = std::move(onCancel)] {
            if (onCancel) {
                onCancel();
            }
        },
        translate(QStringLiteral("Cancel")), buttons);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* retry = PButton::primary(
        [this] {
            if (controller_) {
                controller_->retry();
            }
        },
        std::nullopt, translate(QStringLiteral("Try Again")), buttons);
    retry->setObjectName(QStringLiteral("retryButton"));
    row->addWidget(cancel, 1);
    row->addWidget(retry, 1);
    retry_ = buttons;
    layout->addWidget(buttons);
    setTabOrder(cancel, retry);
    connect(controller, &FontDownloadController::changed, this, &FontDownloadProgressDialog::refresh);
    refresh();
}

void FontDownloadProgressDialog::refresh() {
    if (!controller_) {
        return;
    }
    for (const QString& key : controller_->progressKeys()) {
        QProgressBar* bar = bars_.value(key);
        if (!bar) {
            const QString shown = controller_->displayName(key).isEmpty() ? translate(QStringLiteral("Font"))
                                                                          : controller_->displayName(key);
            auto* name = new QLabel(this);
            name->setText(name->fontMetrics().elidedText(shown, Qt::ElideRight, 440));
            name->setToolTip(shown);
            bar = new QProgressBar(this);
            bar->setRange(0, 1000);
            bar->setTextVisible(false);
            bar->setFixedHeight(4);
            bar->setStyleSheet(QStringLiteral(
                "QProgressBar { background: #EEEEEE; border: none; border-radius: 2px; }"
                "QProgressBar::chunk { background: #1F7AE0; border-radius: 2px; }"));
            bar->setAccessibleName(shown);
            rows_->insertWidget(rows_->count() - 1, name);
            rows_->insertWidget(rows_->count() - 1, bar);
            bars_.insert(key, bar);
        }
        bar->setValue(int(std::lround(controller_->progress(key) * 1000)));
    }
    const bool failed = !controller_->error().isEmpty() && !controller_->isRunning();
    const bool hadFocus = retry_->isAncestorOf(QApplication::focusWidget());
    failure_->setVisible(failed);
    retry_->setVisible(failed);
    if (failed && (hasFocus() || !isAncestorOf(QApplication::focusWidget()))) {
        if (QWidget* button = retry_->findChild<QWidget*>(QStringLiteral("retryButton"))) {
            button->setFocus(Qt::OtherFocusReason);
        }
    } else if (!failed && hadFocus) {
        setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace qp
