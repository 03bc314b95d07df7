// A panel floating over its window's content beside the control that opened it (a chooser, a
// picker, a calendar). It draws its own white ground with a rounded outline and a soft shadow, so
// that it stands apart from whatever lies beneath (rulers, a canvas, a white page) whether it holds
// a list, a loading ring or an error. It stays inside its window, shrinking when the window is
// smaller than it. For assistive technology and the keyboard it is a modal dialog (ModalOverlay):
// Tab stays inside, Escape closes it, and the focus goes back to where it was. A press anywhere
// else in the window closes it too, and goes on to what was pressed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>

#include "ui_kit/accessibility/modal_overlay.h"

namespace qp {

class FloatingPanel : public ModalOverlay {
    Q_OBJECT
  public:
    static constexpr int kRadius = 8;
    // The outline's room around the content.
    static constexpr int kInset = 2;
    // Kept free between the panel and the window's edges.
    static constexpr int kWindowMargin = 8;

    // `content` goes inside; the panel lies in `window` (hidden until placed and shown).
    FloatingPanel(QWidget* window, QWidget* content);
    ~FloatingPanel() override;

    QWidget* content() const { return content_; }
    // Places the panel's top left at `topLeft` (window coordinates) in the size its content asks
    // for, both moved and bounded so that the panel lies inside the window.
    void placeAt(QPoint topLeft);
    // The room the panel may take in its window.
    QRect room() const;
    // Gives the focus back, hides and deletes the panel (once); QWidget::close() does the same.
    void dismiss();
    bool isClosing() const { return closing_; }
    // The shadow beneath the panel (a sibling in the window).
    QWidget* shadow() const { return shadow_; }

  signals:
    // The panel was hidden (dismissed, or closed by its owner).
    void closed();

  protected:
    // A press elsewhere in the window: true when that press must not reach `target` (it still
    // closes the panel).
    virtual bool swallowsOutsidePress(QWidget* target) const;
    // The panel's size for its content.
    QSize wantedSize() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void followShadow();

    QWidget* content_;
    // The content's own minimum and maximum sizes, before the window bounded them.
    std::optional<std::pair<QSize, QSize>> contentLimits_;
    QPointer<QWidget> shadow_;
    bool closing_ = false;
    bool focusPending_ = false;
};

}  // namespace qp
