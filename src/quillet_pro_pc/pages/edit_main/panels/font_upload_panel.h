// The user's uploaded fonts: the font picker's "Upload" page (`FontUploadPanel`: the account's fonts
// to choose from and the entry of the management dialog) and the "Font Management" dialog
// (`FontManageDialog`: upload by click or by dropping a file, how many of the allowed fonts are
// used, ticks and deletion). Both only present and trigger: the uploaded-font store fetches,
// uploads, downloads and deletes, and announces every change of the fonts.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "fluxon_component/drop/drop_item.h"
#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"
#include "quillet_pro_pc/services/fonts/font_upload_manager.h"

class QLabel;
class QVBoxLayout;

namespace qp {

class AppButton;
class FontNameItemWidget;

// A round tick; without a callback it does not react (and takes no keyboard focus).
class ExcelCheckbox : public PressableWidget {
    Q_OBJECT
  public:
    ExcelCheckbox(bool checked, std::function<void()> onTap, std::function<QString()> name, QWidget* parent = nullptr);
    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    void setOnTap(std::function<void()> onTap);
    void press() override;
    QSize sizeHint() const override { return {22, 22}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool checked_;
    std::function<void()> onTap_;
};

// The "Upload" page of the font picker.
class FontUploadPanel : public QWidget {
    Q_OBJECT
  public:
    // `onChosen` gets the chosen row; `currentFontPath` is the font file of the text being edited;
    // `tabID` the label tab whose selected text items are looked at for the current font.
    FontUploadPanel(std::function<void(const FontNameItemData&)> onChosen, std::optional<QString> currentFontPath,
                    QString tabID = {}, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    // Loads that ended, whether their rows landed or a newer load's did.
    int finishedLoads() const { return finishedLoads_; }
    const std::vector<FontNameItemData>& rows() const { return rows_; }
    QList<FontNameItemWidget*> rowWidgets() const;
    PressableWidget* manageEntry() const { return entry_; }
    // "Log in to use uploaded fonts", shown while nobody is logged in.
    QLabel* tip() const { return tip_; }
    QLabel* countLabel() const { return count_; }

    // Loads the account's fonts; only the newest of overlapping loads replaces the rows.
    QCoro::Task<void> reload();
    // Logs in first when needed, then opens the management dialog and reloads once it closed.
    QCoro::Task<void> openManageDialog();
    // The row is the font of a selected text item of the tab, else the current font path.
    bool isSelectedByFontRef(const FontNameItemData& row) const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();

    std::function<void(const FontNameItemData&)> onChosen_;
    std::optional<QString> currentPath_;
    QString tabID_;
    std::vector<FontNameItemData> rows_;
    bool loading_ = true;
    bool loggedIn_ = true;
    int loadCounter_ = 0;
    int finishedLoads_ = 0;
    QLabel* tip_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QPointer<QWidget> list_;
    PressableWidget* entry_ = nullptr;
    QLabel* entryTitle_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* quota_ = nullptr;
};

// The dashed zone of the management dialog that picks a font file on a click (or Space, Return) and
// takes a dropped one.
class FontUploadZone : public PressableWidget {
    Q_OBJECT
  public:
    FontUploadZone(std::function<void()> onPick, std::function<void(bool)> onDragging,
                   std::function<void(QList<DropItem>)> onDrop, QWidget* parent = nullptr);
    void setState(bool dragging, bool busy);
    QLabel* title() const { return title_; }
    void press() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void retext();

    std::function<void()> onPick_;
    std::function<void(bool)> onDragging_;
    std::function<void(QList<DropItem>)> onDrop_;
    bool dragging_ = false;
    bool busy_ = false;
    QLabel* title_;
    QLabel* hint_;
};

// The "Font Management" dialog's body.
class FontManageDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 640;
    static inline const QString kDropOwner = QStringLiteral("fontManageDialog");

    // Opens the dialog as the only owner of file drops; completes once it closed.
    static QCoro::Task<void> show(QWidget* context);

    explicit FontManageDialog(QWidget* parent = nullptr);

    const std::vector<FontNameItemData>& rows() const { return rows_; }
    const QSet<qint64>& ticked() const { return ticked_; }
    bool isLoading() const { return loading_; }
    bool isBusy() const { return busy_; }
    bool isDragging() const { return dragging_; }
    FontUploadZone* uploadZone() const { return zone_; }
    QLabel* usageLabel() const { return usage_; }
    AppButton* deleteButton() const { return delete_; }
    ExcelCheckbox* selectAllBox() const { return selectAll_; }
    QList<FontNameItemWidget*> rowWidgets() const;

    QCoro::Task<void> reload();
    void toggleSelection(qint64 id);
    void toggleAll();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> pick();
    QCoro::Task<void> onDragDone(QList<DropItem> files);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QCoro::Task<void> handleResult(FontUploadResult result);
    QCoro::Task<void> ensureLogin();
    // Logs in first when nobody is (and starts nothing), else marks the dialog busy unless an upload
    // runs; whether the upload may start.
    QCoro::Task<bool> beginUpload();
    void setDragging(bool dragging);
    void setBusy(bool busy);
    // The texts and the state of the zone, the usage bar and "Select All" (not the list).
    void retext();
    void refresh();

    std::vector<FontNameItemData> rows_;
    QSet<qint64> ticked_;
    bool loading_ = true;
    bool busy_ = false;
    bool dragging_ = false;
    FontUploadZone* zone_ = nullptr;
    QLabel* usage_ = nullptr;
    AppButton* delete_ = nullptr;
    ExcelCheckbox* selectAll_ = nullptr;
    QLabel* selectAllText_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QPointer<QWidget> list_;
};

}  // namespace qp
