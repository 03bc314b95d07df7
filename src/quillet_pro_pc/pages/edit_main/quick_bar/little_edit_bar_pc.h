// The thin bar above a label tab's canvas: six alignments, four layer moves and a quarter turn of
// the selected items, each enabled by the selection.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace qp {

class AppButton;

struct LittleEditBarActionModel {
    bool enabled = false;
    QString icon;
    std::function<void()> onTap;
    QString tooltip;  // source text
};

class LittleEditBarPc : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 40;

    explicit LittleEditBarPc(QString tabID, QWidget* parent = nullptr);

    // The eleven buttons in bar order.
    QList<AppButton*> buttons() const { return buttons_; }
    const QList<LittleEditBarActionModel>& models() const { return models_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();

    QString tabID_;
    QList<LittleEditBarActionModel> models_;
    QList<AppButton*> buttons_;
};

}  // namespace qp
