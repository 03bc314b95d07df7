// Lets a desktop mouse move a horizontally scrolling strip: the vertical wheel scrolls it
// sideways (at the strip's end the wheel goes on to the views around it), and a drag with the
// primary button moves its content; once a drag passes 3 px the content stops receiving clicks
// until the button is released.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <optional>

namespace qp {

class ReverseAxisScroll : public QWidget {
    Q_OBJECT
  public:
    explicit ReverseAxisScroll(QScrollArea* child, QWidget* parent = nullptr);
    QScrollArea* child() const { return child_; }
    bool dragging() const { return dragging_; }

    // Pixels scrolled for one wheel notch (120 eighths of a degree).
    static constexpr int kPixelsPerNotch = 60;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void endDrag();

    QPointer<QScrollArea> child_;
    std::optional<qreal> dragStartX_;
    int dragStartOffset_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
};

}  // namespace qp
