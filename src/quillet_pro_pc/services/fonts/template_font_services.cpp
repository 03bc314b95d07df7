/*
 * Works out which fonts of a set of draw items cannot be used, and shows and retries the download
 * of fonts. The resolver merges the missing files it is told about with its own inspection of the
 * items' files, checks uploaded fonts against the account, and sorts the outcome into a report
 * that can be turned into a message. The controller runs a caller-supplied task that reports back
 * through its progress, success and failure calls. The dialog redraws itself from the controller
 * on every changed() signal and can start the same task again.
 */
#include "quillet_pro_pc/services/fonts/template_font_services.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/fonts/font_account_reconcile.h"
#include "quillet_pro_pc/services/fonts/user_font_service.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/overlay/completion.h"

namespace qp {

// The first line always appears; each list with names adds one line. Missing and account-removed
// fonts share a label but keep separate lines, so two undownloadable names A and B and one
// unsupported C give three lines in all.
QString FontMissingReport::message(const QString& firstLine, const QString& cannotDownloadLabel,
                                   const QString& unsupportedLabel) const {
    QStringList lines{firstLine};
    const QString separator = QStringLiteral("、");
    const auto add = [&](const QString& label, const QStringList& names) {
        if (!names.isEmpty()) {
            lines << label + QLatin1Char(' ') + names.join(separator);
        }
    };
    add(cannotDownloadLabel, undownloadableNames);
    add(cannotDownloadLabel, unavailableNames);
    add(unsupportedLabel, unsupportedNames);
    return lines.join(QLatin1Char('\n'));
}

namespace {

void addOnce(QStringList& list, const QString& value) {
    if (!list.contains(value)) {
        list.append(value);
    }
}

bool isWebAddress(const QString& path) {
    return path.startsWith(QStringLiteral("http://")) || path.startsWith(QStringLiteral("https://"));
}

// The name of the first item's font whose file name or address is the path, else the path's file
// name without its extension.
QString displayNameOf(const QString& path, const QList<DrawAttributeItem>& items) {
    // The first matching item wins, so a file used by several items shows the name stored in the
    // earliest one.
    for (const DrawAttributeItem& item : items) {
        if (item.textItem && item.textItem->fontRef) {
            const VekFontRef& ref = *item.textItem->fontRef;
            if (ref.fileName == path || ref.url == path) {
                return ref.name;
            }
        }
    }
    // Only the last extension is dropped: a local name "Foo.Bold.ttf" shows as "Foo.Bold".
    return QFileInfo(FontFileInspector::localFileNameOf(path)).completeBaseName();
}

// The first row with the same id or the same name decides; later matches are not consulted. A
// reference without an id can match by name alone.
bool canDownload(const VekFontRef& ref, const std::vector<FontNameItemData>& rows) {
    const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const FontNameItemData& r) {
        return (ref.id && r.id == *ref.id) || r.name == ref.name;
    });
    return row != rows.cend() && FontUploadPolicy::isFontUrl(row->fontImage);
}

}  // namespace

// The timer and the inspection both complete `done`, and the wait ends with whichever comes first.
// A timeout is reported as an unreadable file, so one stuck file cannot hold up the caller. The
// inspection itself is not cancelled by the timeout.
QCoro::Task<FontFileInspection> FontMissingResolver::inspectWithin(QString path, int limitMs) {
    const FontFileInspection timedOut{path, FontFileInspector::localFileNameOf(path), FontFileState::unreadable};
    Completion<FontFileInspection> done;
    std::unique_ptr<KitTimer> timer = TimerSource::current().createTimer();
    QObject::connect(timer.get(), &KitTimer::timeout, [done, timedOut] { done.complete(timedOut); });
    timer->start(limitMs, true);
    // The lambda captures nothing and takes all it needs as parameters: those are kept in the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    [](QCoro::Task<FontFileInspection> inspection, Completion<FontFileInspection> done,
       FontFileInspection failed) -> QCoro::Task<void> {
        try {
            done.complete(co_await std::move(inspection));
        } catch (...) {
            // A throwing inspection must still complete `done`; it gives the same unreadable
            // result as a timeout, without waiting for the timer.
            done.complete(failed);
        }
    }(FontFileInspector::inspect(path), done, timedOut);
    const FontFileInspection result = co_await done;
    timer->stop();
    co_return result;
}

// Gathers `missing` from the given urls and references, the failed inspections and the files of
// fonts gone from the account, then divides the missing references into downloadable and
// undownloadable ones. Unsupported files are filtered out before that division, so the order of
// the steps matters.
QCoro::Task<FontMissingReport> FontMissingResolver::resolve(QList<DrawAttributeItem> items, QSet<QString> missingUrls,
                                                            QList<VekFontRef> missingRefs) {
    FontMissingReport report;
    // A QSet has no fixed order; sorting gives the same report for the same input.
    QStringList urls(missingUrls.begin(), missingUrls.end());
    std::sort(urls.begin(), urls.end());
    for (const QString& url : urls) {
        addOnce(report.missing, url);
    }
    for (const VekFontRef& ref : missingRefs) {
        addOnce(report.missing, ref.fileName);
    }

    QStringList paths;
    for (const DrawAttributeItem& item : items) {
        if (!item.textItem) {
            continue;
        }
        const auto& ref = item.textItem->fontRef;
        // Fonts of unknown source are not inspected at all, whereas an item without any reference
        // still has its load paths checked.
        if (ref && ref->source == VekFontSource::unknown) {
            continue;
        }
        for (const QString& path : item.textItem->fontLoadPaths()) {
            if (!path.isEmpty()) {
                addOnce(paths, path);
            }
        }
        // An uploaded font's own file is checked even when the load paths do not list it; addOnce
        // keeps it to one inspection if they do.
        if (ref && ref->source == VekFontSource::upload && !ref->fileName.isEmpty()) {
            addOnce(paths, ref->fileName);
        }
    }

    // Every inspection starts before the first is awaited.
    std::vector<QCoro::Task<FontFileInspection>> inspections;
    // Each push starts an inspection with its own timer, so ten stuck files cost about one time
    // limit, not ten.
    inspections.reserve(paths.size());
    for (const QString& path : paths) {
        inspections.push_back(inspectWithin(path));
    }
    QStringList unsupported;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // Results are taken in the order of `paths`, not of completion, which keeps the report's
        // order stable.
        const FontFileInspection inspection = co_await std::move(inspections[size_t(i)]);
        switch (inspection.state) {
            case FontFileState::unsupported:
                if (!unsupported.contains(inspection.reference)) {
                    unsupported.append(inspection.reference);
                    report.unsupportedNames.append(displayNameOf(inspection.reference, items));
                }
                break;
            case FontFileState::missing:
            case FontFileState::unreadable:
            case FontFileState::invalidContent:
                addOnce(report.missing, inspection.reference);
                break;
            case FontFileState::usable:
                break;
        }
    }
    for (const QString& path : unsupported) {
        addOnce(report.missing, path);
    }
    // An unsupported file is already named under its own label; leaving it here would also offer
    // it for download or name it twice.
    urls.removeIf([&](const QString& url) { return unsupported.contains(url); });
    missingRefs.removeIf([&](const VekFontRef& ref) { return unsupported.contains(ref.fileName); });

    if (co_await FontUploadManager::defaultLoggedIn()) {
        const std::optional<QList<FontInfoUser>> account = co_await UserFontService::instance().getUserFont();
        // Without a list, or with an empty one, no font is marked as gone from the account, so a
        // failed request does not condemn every uploaded font.
        if (account && !account->isEmpty()) {
            QSet<qint64> accountIds;
            for (const FontInfoUser& font : *account) {
                if (font.id) {
                    accountIds.insert(*font.id);
                }
            }
            for (const DrawAttributeItem& item : items) {
                if (!item.textItem || !item.textItem->fontRef) {
                    continue;
                }
                const VekFontRef& ref = *item.textItem->fontRef;
                if (ref.source != VekFontSource::upload || !ref.id || *ref.id < 1 || accountIds.contains(*ref.id)) {
                    continue;
                }
                // Only files present on this computer count here: the font would still load, but
                // the account no longer holds it.
                if (co_await FontFileStore::instance().exists(ref.fileName)) {
                    addOnce(report.unavailableFiles, ref.fileName);
                    report.unavailableNames.append(ref.name);
                }
            }
        }
    }
    for (const QString& file : report.unavailableFiles) {
        addOnce(report.missing, file);
    }

    // The account rows are fetched only when a reference is missing. If they cannot be had, every
    // missing reference counts as undownloadable.
    if (!missingRefs.isEmpty()) {
        const std::optional<std::vector<FontNameItemData>> rows = co_await FontAccountList::verifiedUploadFonts();
        for (const VekFontRef& ref : missingRefs) {
            if (rows && !report.unavailableFiles.contains(ref.fileName) && canDownload(ref, *rows)) {
                report.downloadable.append(ref);
            } else {
                report.undownloadableNames.append(ref.name);
            }
        }
    }
    // Urls that are not web addresses stay in `missing` only.
    for (const QString& url : urls) {
        if (isWebAddress(url)) {
            report.cloudUrls.append(url);
        }
    }
    co_return report;
}

// The query and fragment are cut before the last slash is sought, since they may contain slashes:
// "fonts/F.ttf?v=1/2" is cut at 11 to "fonts/F.ttf" and gives "F.ttf", not "2". A path ending in a
// slash gives an empty name.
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
    // A key given twice gets one progress entry, and displayName() answers with the name of its
    // first pair.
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

// Runs the task to its end and turns an exception into error text. Progress and successes of an
// earlier run are kept, so a retry builds on them. The task parameter lives in this coroutine's
// frame, which keeps its captures alive while it runs.
QCoro::Task<void> FontDownloadController::run(Task task) {
    QPointer<FontDownloadController> self(this);
    task_ = task;
    running_ = true;
    error_.clear();
    // A cancelled token stays cancelled and would fail every download of a retry, so each run gets
    // a new one.
    cancelToken_ = new CancelToken(this);
    emit changed();
    QString failure;
    try {
        auto running = task(*this);
        co_await std::move(running);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        // An exception without text still needs a message, because an empty error counts as
        // success below.
        if (failure.isEmpty()) {
            failure = kFailText;
        }
    } catch (...) {
        failure = kFailText;
    }
    // The controller may have been deleted during the wait; until this check only locals are
    // touched, which is why the failure is held in one.
    if (!self) {
        co_return;
    }
    // An error set through fail() during the task stays when the task itself ends without an
    // exception.
    if (!failure.isEmpty()) {
        error_ = failure;
    }
    // Cleared before the signal, since the dialog shows a failure only when the controller is no
    // longer running.
    running_ = false;
    emit changed();
    if (error_.isEmpty() && allSucceeded() && onAllDone) {
        onAllDone();
    }
}

void FontDownloadController::retry() {
    // Does nothing before the first run or during one, so two runs started here cannot overlap.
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
    // NaN, as from 0/0 with an unknown size, passes through std::clamp unchanged and so is caught
    // first; 1.2 becomes 1.0.
    progress_.insert(key, std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
    emit changed();
}

// Emits no signal; listeners see the full bar at the next changed(), such as the one at the end of
// run().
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
    // The stretch stays the last entry and pushes the rows to the top; refresh() inserts in front
    // of it.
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
    // Holds both buttons, so Cancel too is visible only after a failure.
    retry_ = buttons;
    layout->addWidget(buttons);
    setTabOrder(cancel, retry);
    connect(controller, &FontDownloadController::changed, this, &FontDownloadProgressDialog::refresh);
    // Picks up the state the controller already has, for which no signal will come.
    refresh();
}

// Safe to repeat: a key gets its label and bar the first time it is seen, and later calls only
// move the bar.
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
            bar->setStyleSheet(
                QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 2px; }"
                               "QProgressBar::chunk { background: #1F7AE0; border-radius: 2px; }"));
            bar->setAccessibleName(shown);
            // With only the stretch present, the name goes in at 0 and the bar at 1, leaving the
            // stretch at 2.
            rows_->insertWidget(rows_->count() - 1, name);
            rows_->insertWidget(rows_->count() - 1, bar);
            bars_.insert(key, bar);
        }
        // The bar's range is 0 to 1000, so a fraction of 0.4567 shows as 457.
        bar->setValue(int(std::lround(controller_->progress(key) * 1000)));
    }
    const bool failed = !controller_->error().isEmpty() && !controller_->isRunning();
    // Read before the visibility changes, because hiding a focused button moves the focus away.
    const bool hadFocus = retry_->isAncestorOf(QApplication::focusWidget());
    failure_->setVisible(failed);
    retry_->setVisible(failed);
    // Focus goes to the retry button from the dialog body or from outside the dialog, but a child
    // that already has it, such as Cancel, keeps it.
    if (failed && (hasFocus() || !isAncestorOf(QApplication::focusWidget()))) {
        if (QWidget* button = retry_->findChild<QWidget*>(QStringLiteral("retryButton"))) {
            button->setFocus(Qt::OtherFocusReason);
        }
    } else if (!failed && hadFocus) {
        setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace qp
