/*
 * Maps each load event to one main view in the layout plus optional tips floating over it.
 * present() is the centre: it records the event, drops the old tips, swaps the main view through
 * setContent() if needed, and finally places the new tips. Two generation counters decide whether
 * the data view on screen still matches the data, so a reload can keep it. represent() replays the
 * recorded event, and a retry from an error view or tip goes back to startLoad().
 */
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/async/circular_progress_indicator.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/tip_pill.h"

namespace qp {

namespace {

const QString kRefreshing = QStringLiteral("Refreshing...");
constexpr int kTipSide = 8;
constexpr int kTipTop = 16;

// A view centred in the space it is given.
QWidget* centred(QWidget* view) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 0, Qt::AlignCenter);
    return box;
}

}  // namespace

RefreshableAsyncView::RefreshableAsyncView(Flags flags, QWidget* parent) : QWidget(parent), flags_(flags) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The derived class, with its view builders, is already gone here; the flag makes present() return
// before it could call them.
RefreshableAsyncView::~RefreshableAsyncView() { disposed_ = true; }

// Replaces the main view and takes ownership of the new one. A null view becomes a blank widget,
// so content_ is non-null after the first call.
void RefreshableAsyncView::setContent(Shown kind, QWidget* view) {
    if (!view) {
        view = new QWidget;
    }
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        // Deletion is deferred because a retry can lead here from a click handler inside the old
        // view, which must outlive that handler.
        content_->deleteLater();
    }
    shown_ = kind;
    content_ = view;
    view->setParent(this);
    layout()->addWidget(view);
    view->show();
    if (kind != Shown::dataView) {
        // No data view is on screen now, so the built generation is set to a value the counter
        // does not reach in practice.
        builtGeneration_ = ~quint64(0);
    }
}

void RefreshableAsyncView::clearTips() {
    if (refreshingTip_) {
        refreshingTip_->hide();
        refreshingTip_->deleteLater();
        // placeTips() tests these pointers, so they must not keep naming a tip that awaits
        // deletion.
        refreshingTip_ = nullptr;
    }
    if (errorTip_) {
        errorTip_->hide();
        errorTip_->deleteLater();
        errorTip_ = nullptr;
    }
}

// The arguments are taken by value, so represent() can pass the recorded fields while they are
// being assigned.
void RefreshableAsyncView::present(EventKind kind, DataState data, std::optional<LoadError> error) {
    if (disposed_) {
        return;
    }
    lastEvent_ = kind;
    lastData_ = data;
    lastError_ = error;
    clearTips();
    auto showData = [this] {
        // Rebuilds only for new data or when another view is showing. If generation 2 is built and
        // a reload starts, the loading event still finds 2 and keeps the same widget with its
        // state; storing a result makes it 3, and the next data event builds anew.
        if (shown_ != Shown::dataView || builtGeneration_ != dataGeneration_) {
            QWidget* view = buildDataView();
            setContent(Shown::dataView, view);
            // Recorded last: if building throws, the old generation stays and the next data event
            // tries again.
            builtGeneration_ = dataGeneration_;
        }
    };
    switch (kind) {
        case EventKind::loading:
        case EventKind::cacheData:
            if (data == DataState::present) {
                showData();
                if (flags_.showRefreshingIndicator) {
                    showRefreshingTip();
                }
            } else if (shown_ != Shown::loadingView || !content_) {
                QWidget* view = buildLoadingView();
                setContent(Shown::loadingView, view ? view : centred(new CircularProgressIndicator));
            }
            break;
        case EventKind::realData:
            if (data == DataState::present) {
                showData();
            } else if (data == DataState::absent) {
                setContent(Shown::emptyView, new EmptyWidget);
            } else {
                // Data that exists but counts as empty gets the variant that fills the whole
                // space.
                setContent(Shown::centeredEmptyView, EmptyWidget::center());
            }
            break;
        case EventKind::error: {
            const LoadError shownError = error.value_or(LoadError(QStringLiteral("Unknown error")));
            // An error does not remove data that can be shown; it adds a tip at most, and only if
            // the flag asks for it.
            if (data == DataState::present) {
                showData();
                if (flags_.showErrorOverData) {
                    showErrorTip(shownError);
                }
            } else {
                QWidget* view = buildErrorView(shownError);
                if (!view) {
                    // The network error view: the error tip in a scrollable area, inset 16, centred.
                    auto* scroll = new QScrollArea;
                    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
                    scroll->setFrameShape(QFrame::NoFrame);
                    scroll->setWidgetResizable(true);
                    auto* inner = new QWidget;
                    auto* layout = new QVBoxLayout(inner);
                    layout->setContentsMargins(16, 16, 16, 16);
                    // The callback holds a guarded pointer, so calling it after this view is gone
                    // does nothing.
                    QPointer<RefreshableAsyncView> self(this);
                    layout->addWidget(new DefaultErrorTipWidget(shownError,
                                                                [self] {
                                                                    if (self) {
                                                                        self->retry();
                                                                    }
                                                                }),
                                      0, Qt::AlignCenter);
                    scroll->setWidget(inner);
                    view = scroll;
                }
                setContent(Shown::errorView, view);
            }
            break;
        }
    }
    // Runs after the content is swapped, so that raising puts the tips above the new view.
    placeTips();
}

void RefreshableAsyncView::represent() { present(lastEvent_, lastData_, lastError_); }

void RefreshableAsyncView::showRefreshingTip() {
    // Without a retry text and callback the pill has no link, so it can let mouse input through to
    // the data below.
    refreshingTip_ = new TipPill(Assets::successTip().hqImage(20, 20), translate(kRefreshing), std::nullopt, {}, this);
    refreshingTip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshingTip_->setAccessibleName(translate(kRefreshing));
    refreshingTip_->show();
}

void RefreshableAsyncView::showErrorTip(const LoadError& error) {
    QPointer<RefreshableAsyncView> self(this);
    errorTip_ = new DefaultErrorTipWidget(
        error,
        [self] {
            if (self) {
                self->retry();
            }
        },
        std::nullopt, false, this);
    errorTip_->show();
}

void RefreshableAsyncView::placeTips() {
    // Over the data, 8 from the left and right and 16 from the top, centred.
    const int band = std::max(0, width() - 2 * kTipSide);
    for (QWidget* tip : {static_cast<QWidget*>(refreshingTip_), static_cast<QWidget*>(errorTip_)}) {
        if (!tip) {
            continue;
        }
        tip->adjustSize();
        const int w = std::min(band, tip->sizeHint().width());
        const int h = tip->hasHeightForWidth() ? tip->heightForWidth(w) : tip->sizeHint().height();
        tip->setGeometry(kTipSide + (band - w) / 2, kTipTop, w, h);
        tip->raise();
    }
}

void RefreshableAsyncView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTips();
}

void RefreshableAsyncView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && refreshingTip_) {
        refreshingTip_->setText(translate(kRefreshing));
        refreshingTip_->setAccessibleName(translate(kRefreshing));
        placeTips();
    }
}

}  // namespace qp
