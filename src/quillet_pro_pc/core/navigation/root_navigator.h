// The one application-wide dialog stack (the root navigator), the dialog routes on it, the page
// navigator inside each dialog, the two handles a dialog builder receives:
// `DialogContext` (close the dialog with a result) and `PageContext` (open pages inside it), and the
// options a dialog opens with.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QWidget>
#include <any>
#include <functional>
#include <optional>

#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/accessibility/modal_overlay.h"
#include "ui_kit/overlay/completion.h"

namespace qp {

class DialogRoute;
class PageNavigator;

class RootNavigator : public QObject {
    Q_OBJECT
  public:
    static RootNavigator& instance();

    // The window that holds the first route (the application's root view); dialogs opened
    // without a context of their own open there. Null before the root view exists.
    void setHost(QWidget* window);
    QWidget* host() const { return host_; }

    // Open dialog routes, oldest first.
    QList<DialogRoute*> routes() const;
    DialogRoute* top() const;
    // Closes every route above the first one (every open dialog) without a result.
    void popUntilFirst();

  signals:
    void routesChanged();

  private:
    friend class DialogRoute;
    RootNavigator() = default;
    void add(DialogRoute* route);
    void remove(DialogRoute* route);

    QPointer<QWidget> host_;
    QList<QPointer<DialogRoute>> routes_;
};

// A modal dialog on the root navigator: a barrier over the whole window and, centred on it, the
// dialog's surface. Closed by `pop` with an optional result. For the keyboard and assistive
// technology it is a dialog named by its title: Tab stays inside, Escape does what the close button
// of its page does (or, without one, what a click on a dismissible barrier does; a dialog with
// neither stays), and the focus goes back to where it was once it closes.
class DialogRoute : public ModalOverlay {
    Q_OBJECT
  public:
    static QColor defaultBarrier() { return QColor(0, 0, 0, 0x8A); }

    // `barrierColor` none: the standard dimming barrier.
    DialogRoute(QWidget* window, std::optional<QColor> barrierColor, bool barrierDismissible);
    ~DialogRoute() override;

    // Puts the surface (the box and its shadow) at the centre of the barrier.
    void setSurface(QWidget* surface);
    QWidget* surface() const { return surface_; }

    QColor barrierColor() const { return barrierColor_; }
    bool barrierDismissible() const { return barrierDismissible_; }
    // A close button inside the dialog: Escape runs `close` while `control` is shown (the
    // topmost page's close button wins).
    void addCloseControl(QWidget* control, std::function<void()> close);
    bool isOpen() const { return open_; }
    // Ends the dialog with `result` (an empty value for none). Later calls change nothing.
    void pop(std::any result = {});
    const Completion<std::any>& result() const { return result_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place();
    bool dismissByEscape();

    QColor barrierColor_;
    bool barrierDismissible_;
    bool open_ = true;
    bool barrierPressed_ = false;
    QPointer<QWidget> surface_;
    Completion<std::any> result_;
    QList<std::pair<QPointer<QWidget>, std::function<void()>>> closeControls_;
};

// The handle on a dialog route a builder gets: closing it hands the result to the opener.
class DialogContext {
  public:
    DialogContext() = default;
    explicit DialogContext(DialogRoute* route) : route_(route) {}

    DialogRoute* route() const { return route_; }
    explicit operator bool() const { return static_cast<bool>(route_); }
    // Closes the dialog without a result.
    void pop() const;
    // Closes the dialog with `value` (the opener awaits that type).
    template <typename V>
    void pop(V&& value) const {
        if (route_) {
            route_->pop(std::any(std::decay_t<V>(std::forward<V>(value))));
        }
    }

  private:
    QPointer<DialogRoute> route_;
};

class PageContext;
using PageBuilder = std::function<QWidget*(const PageContext&)>;

// A stack of pages inside a dialog; only the top one is shown.
class PageNavigator : public QStackedWidget {
    Q_OBJECT
  public:
    explicit PageNavigator(QWidget* parent = nullptr);
    // A page being built counts as pushed already, so its title bar sees the page below it.
    int depth() const { return count() + building_; }
    bool canPop() const { return depth() > 1; }
    // Builds a page with its own context and shows it on top.
    QWidget* push(const PageBuilder& builder);
    // Removes the top page; the first page stays.
    bool pop();
    // Puts a new page in the place of the top one (the only one when the stack is empty), which goes.
    QWidget* replace(const PageBuilder& builder);

  signals:
    void stackChanged();

  protected:
    bool focusNextPrevChild(bool next) override;

  private:
    int building_ = 0;
};

// The handle on the page navigator of a dialog page.
class PageContext {
  public:
    PageContext() = default;
    explicit PageContext(PageNavigator* navigator) : navigator_(navigator) {}

    PageNavigator* navigator() const { return navigator_; }
    bool canPop() const { return navigator_ && navigator_->canPop(); }
    QWidget* push(const PageBuilder& builder) const { return navigator_ ? navigator_->push(builder) : nullptr; }
    bool pop() const { return navigator_ && navigator_->pop(); }

  private:
    QPointer<PageNavigator> navigator_;
};

// The content of a dialog, built when the dialog opens.
using DialogBuilder = std::function<QWidget*(const DialogContext& dialogContext, const PageContext& pageContext)>;

// How a dialog opens in the application's dialog frame (widgets/dialog/dialog_frame.h).
struct CustomDialogOptions {
    std::optional<QColor> barrierColor = QColor(Qt::transparent);  // none: the dimming barrier
    bool barrierDismissible = true;
    qreal dialogHeight = 540;
    qreal dialogWidth = 816;
    bool showCloseButton = true;
    std::optional<QString> title;
    // The string-table key of the title, followed through language switches; takes the place of
    // `title`.
    std::optional<QString> titleKey;
};

}  // namespace qp
