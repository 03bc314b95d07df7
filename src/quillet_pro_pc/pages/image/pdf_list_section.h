// The PDF page's file list: "历史文件" with Delete (while files are ticked) and Print, the column
// heads with the select-all box, and one row per listed file (tick box, name, folder, time added,
// a menu with Rename and Delete). A row opens its file; Print opens the ticked files in the order
// they were ticked. Every part is reached by Tab and named for screen readers.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "quillet_pro_pc/pages/image/pdf_state.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qp {

class AppButton;
class AppContextMenu;

// An 18 x 18 tick box: green with a white check mark when ticked, a grey frame otherwise.
class PdfTickBox : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PdfTickBox(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// One listed file. Click, Space or Return opens it.
class PdfFileRow : public QAbstractButton {
    Q_OBJECT
  public:
    PdfFileRow(const PdfFile& file, int position, QWidget* parent = nullptr);
    int position() const { return position_; }
    PdfTickBox* tickBox() const { return tick_; }
    QLabel* nameLabel() const { return name_; }
    QWidget* menuButton() const { return menuButton_; }
    AppContextMenu* menu() const { return menu_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class PdfListSectionWidget;
    int position_;
    PdfTickBox* tick_;
    QLabel* name_;
    AppContextMenu* menu_ = nullptr;
    QWidget* menuButton_ = nullptr;
};

class PdfListSectionWidget : public QWidget {
    Q_OBJECT
  public:
    explicit PdfListSectionWidget(QPointer<PdfState> state, QWidget* parent = nullptr);

    // Parts, for the keyboard and tests.
    QWidget* emptyView() const { return empty_; }
    QWidget* listView() const { return list_; }
    AppButton* deleteButton() const { return delete_; }
    AppButton* printButton() const { return print_; }
    PdfTickBox* selectAllBox() const { return selectAll_; }
    QList<PdfFileRow*> rows() const { return rows_; }

    // The actions of the header and the rows.
    void printSelected();
    void deleteSelected();
    void openFile(int position);
    void renameFile(int position);
    void deleteFile(int position);

  private:
    void rebuildRows();
    void refreshTicks();

    QPointer<PdfState> state_;
    QStackedLayout* stack_;
    QWidget* empty_;
    QWidget* list_;
    AppButton* delete_;
    AppButton* print_;
    PdfTickBox* selectAll_;
    QVBoxLayout* rowsLayout_;
    QList<PdfFileRow*> rows_;
};

}  // namespace qp
