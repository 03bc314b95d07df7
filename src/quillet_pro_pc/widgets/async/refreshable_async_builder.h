// The loader of every asynchronously loaded list or pane: it runs a load and shows, in turn, a
// loading view, the cached data, the fresh data, an empty view or an error view with a retry, and
// keeps old data visible during a reload. A new configuration never starts a new load: a screen
// that needs one makes a new view.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "quillet_pro_pc/core/network/api_response.h"
#include "quillet_pro_pc/widgets/async/load_error.h"

namespace qp {

class TipPill;
class DefaultErrorTipWidget;

namespace detail {
template <typename T>
struct IsApiResponse : std::false_type {};
template <typename U>
struct IsApiResponse<ApiResponse<U>> : std::true_type {};
}  // namespace detail

// The part of the loader that does not depend on the data type: the busy flag, the events and
// what each of them shows.
class RefreshableAsyncView : public QWidget {
    Q_OBJECT
  public:
    enum class EventKind { loading, cacheData, realData, error };
    // The data an event carries: none, data that counts as empty, or data to show.
    enum class DataState { absent, empty, present };
    // The main layer on screen.
    enum class Shown { loadingView, dataView, emptyView, centeredEmptyView, errorView };

    ~RefreshableAsyncView() override;

    bool isBusy() const { return busy_; }
    Shown shown() const { return shown_; }
    EventKind lastEventKind() const { return lastEvent_; }
    // The view in the main layer.
    QWidget* content() const { return content_; }
    // The tips over the data, or nullptr.
    TipPill* refreshingTip() const { return refreshingTip_; }
    DefaultErrorTipWidget* errorTip() const { return errorTip_; }
    // Runs the load again, unless one is running.
    void retry() { startLoad(); }

  protected:
    struct Flags {
        bool showErrorOverData = false;
        bool showRefreshingIndicator = false;
    };
    RefreshableAsyncView(Flags flags, QWidget* parent);

    virtual void startLoad() = 0;
    // The data view of the last data, or nullptr when building it failed.
    virtual QWidget* buildDataView() = 0;
    virtual QWidget* buildLoadingView() = 0;
    virtual QWidget* buildErrorView(const LoadError& error) = 0;

    // Shows an event: its kind, the state of its data and its error. `dataGeneration` tells
    // whether the data differs from the data view already built.
    void present(EventKind kind, DataState data, std::optional<LoadError> error = std::nullopt);
    void markDataChanged() { ++dataGeneration_; }
    void setBusy(bool busy) { busy_ = busy; }
    void setFlags(Flags flags) { flags_ = flags; }
    const Flags& flags() const { return flags_; }
    // Re-presents the newest event (after a new configuration).
    void represent();

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void setContent(Shown kind, QWidget* view);
    void clearTips();
    void placeTips();
    void showRefreshingTip();
    void showErrorTip(const LoadError& error);

    Flags flags_;
    bool busy_ = false;
    bool disposed_ = false;
    Shown shown_ = Shown::loadingView;
    EventKind lastEvent_ = EventKind::loading;
    DataState lastData_ = DataState::absent;
    std::optional<LoadError> lastError_;
    quint64 dataGeneration_ = 0;
    quint64 builtGeneration_ = ~quint64(0);
    QWidget* content_ = nullptr;
    TipPill* refreshingTip_ = nullptr;
    DefaultErrorTipWidget* errorTip_ = nullptr;
};

template <typename T>
class RefreshableAsyncBuilder : public RefreshableAsyncView {
  public:
    struct Config {
        // Starts the main load; none as a result is data that is absent.
        std::function<QCoro::Task<std::optional<T>>()> fetch;
        // The data view.
        std::function<QWidget*(const T&)> builder;
        // The loading view; none (or nullptr) gives a centred circular progress indicator.
        std::function<QWidget*()> loadingBuilder;
        // The error view; none (or nullptr) gives the network error view.
        std::function<QWidget*(const LoadError&, std::function<void()> retry)> errorBuilder;
        // Which data shows the empty view; none means nothing counts as empty.
        std::function<bool(const T&)> isEmpty;
        // Cached data shown while the main load runs; its failures count as no cached data.
        std::function<QCoro::Task<std::optional<T>>()> cacheLoader;
        // Run with fresh data, and waited for, before the data is shown.
        std::function<QCoro::Task<void>(const T&)> onDataLoaded;
        bool showErrorOverData = false;
        bool showRefreshingIndicator = false;
    };

    explicit RefreshableAsyncBuilder(Config config, QWidget* parent = nullptr)
        : RefreshableAsyncView(Flags{config.showErrorOverData, config.showRefreshingIndicator}, parent),
          config_(std::move(config)) {
        present(EventKind::loading, DataState::absent);
        startLoad();
    }

    // A new configuration of the same view: the views are built anew, no load starts.
    void setConfig(Config config) {
        config_ = std::move(config);
        setFlags(Flags{config_.showErrorOverData, config_.showRefreshingIndicator});
        markDataChanged();
        represent();
    }

    const std::optional<T>& lastData() const { return last_; }

  protected:
    void startLoad() override {
        if (isBusy()) {
            return;
        }
        // Runs by itself; every step checks that the view still exists.
        load(QPointer<RefreshableAsyncBuilder>(this));
    }

    QWidget* buildDataView() override { return last_ && config_.builder ? config_.builder(*last_) : nullptr; }
    QWidget* buildLoadingView() override { return config_.loadingBuilder ? config_.loadingBuilder() : nullptr; }
    QWidget* buildErrorView(const LoadError& error) override {
        if (!config_.errorBuilder) {
            return nullptr;
        }
        QPointer<RefreshableAsyncBuilder> self(this);
        return config_.errorBuilder(error, [self] {
            if (self) {
                self->retry();
            }
        });
    }

  private:
    DataState stateOf(const std::optional<T>& data) const {
        if (!data) {
            return DataState::absent;
        }
        return config_.isEmpty && config_.isEmpty(*data) ? DataState::empty : DataState::present;
    }

    void store(std::optional<T> data) {
        last_ = std::move(data);
        markDataChanged();
    }

    static QCoro::Task<void> load(QPointer<RefreshableAsyncBuilder> self) {
        if (!self || self->isBusy()) {
            co_return;
        }
        self->setBusy(true);
        std::optional<LoadError> failure;
        try {
            self->present(EventKind::loading, self->stateOf(self->last_));
            // The main load starts first and runs while the cache is read.
            std::optional<QCoro::Task<std::optional<T>>> main;
            std::exception_ptr startError;
            try {
                main.emplace(self->config_.fetch());
            } catch (...) {
                startError = std::current_exception();
            }
            if (self->config_.cacheLoader) {
                std::optional<T> cached;
                try {
                    QCoro::Task<std::optional<T>> cacheTask = self->config_.cacheLoader();
                    cached = co_await std::move(cacheTask);
                } catch (...) {
                    cached.reset();
                }
                if (!self) {
                    co_return;
                }
                if (cached) {
                    const DataState state = self->stateOf(cached);
                    self->store(std::move(cached));
                    if (state == DataState::present) {
                        self->present(EventKind::cacheData, state);
                    }
                }
            }
            try {
                if (startError) {
                    std::rethrow_exception(startError);
                }
                std::optional<T> result = co_await std::move(*main);
                if (!self) {
                    co_return;
                }
                bool failed = false;
                if constexpr (detail::IsApiResponse<T>::value) {
                    if (result && !result->success) {
                        failure = LoadError::fromResponse(*result);
                        failed = true;
                    }
                }
                if (!failed) {
                    const DataState state = self->stateOf(result);
                    self->store(result);
                    if (self->config_.onDataLoaded && result) {
                        QCoro::Task<void> hook = self->config_.onDataLoaded(*result);
                        co_await std::move(hook);
                        if (!self) {
                            co_return;
                        }
                    }
                    self->present(EventKind::realData, state);
                }
            } catch (...) {
                if (!self) {
                    co_return;
                }
                failure = LoadError::fromException(std::current_exception());
            }
            if (failure) {
                const DataState last = self->stateOf(self->last_);
                self->present(EventKind::error, last == DataState::present ? last : DataState::absent, failure);
            }
        } catch (...) {
            // Showing an event failed: the view stays usable for a retry.
        }
        if (self) {
            self->setBusy(false);
        }
    }

    Config config_;
    std::optional<T> last_;
};

}  // namespace qp
