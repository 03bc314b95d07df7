// A row of views that wraps onto further runs, with fixed gaps within and between runs.
#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>
#include <functional>

namespace qp {

class WrapLayout : public QLayout {
  public:
    WrapLayout(qreal spacing, qreal runSpacing, QWidget* parent = nullptr);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    qreal spacing_;
    qreal runSpacing_;
};

class AdaptiveWrap : public QWidget {
    Q_OBJECT
  public:
    explicit AdaptiveWrap(const QList<QWidget*>& children, qreal spacing = 5, qreal runSpacing = 10,
                          QWidget* parent = nullptr);
    WrapLayout* wrapLayout() const { return layout_; }

  private:
    WrapLayout* layout_;
};

// Shows `child` for `item`, or what `builder` makes of them when a builder is given.
template <typename T>
struct StyledItemBuilder {
    using Builder = std::function<QWidget*(const T& item, QWidget* child)>;

    static QWidget* build(const T& item, QWidget* child, const Builder& builder = {}) {
        return builder ? builder(item, child) : child;
    }
};

}  // namespace qp
