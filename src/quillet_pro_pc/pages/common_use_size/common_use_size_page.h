// The common label sizes page: the size types on the left (the user's own sizes, "Mine", first when
// the server offers no types), a search field and a grid of size cards on the right. A card tap
// closes the page with that size; the user's own sizes can be renamed and deleted. However the
// page closes, the opener receives a result carrying whether anything was renamed or deleted and
// the own sizes as last shown.
//
// From the keyboard: Tab walks the types, the search field and the cards; Space or Return selects a
// type or picks a card; a card's menu button opens "Rename" and "Delete"; Escape closes the page.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "quillet_pro_pc/core/canvas_info_enter_type.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/services/apis/api_models.h"
#include "quillet_pro_pc/widgets/buttons/pointer_look.h"

class QLineEdit;
class QScrollArea;
class QSplitter;

namespace qp {

class AppContextMenu;
class CanvasSizePreview;

struct CommonUseSizePageState {
    std::optional<SizeChooseTypeModel> selectedType;
    QString searchText;
    bool changed = false;
    std::optional<QList<CanvasInfoData>> mySizes;

    CommonUseSizePageSelectResult result(std::optional<CanvasInfoData> selected = std::nullopt) const {
        return {std::move(selected), changed, mySizes};
    }
};

namespace CommonUseSizeGrid {
inline constexpr int kMargin = 20;
inline constexpr int kSpacing = 13;
// floor((W - 40 + 13) / 183); below 210 one column.
int columnsFor(double width);
// (W - 40 - (n - 1) x 13) / n; below 210 the one column is W - 40 wide (at least 0).
double cardWidthFor(double width);
}  // namespace CommonUseSizeGrid

// One size: its outline, title and caption; the menu button only on own sizes.
class ConvasInfoCard : public PointerLookWidget {
    Q_OBJECT
  public:
    static constexpr int kPreviewHeight = 120;
    static constexpr int kHeight = kPreviewHeight + 52;

    ConvasInfoCard(CanvasInfoData size, bool mine, std::function<void()> onTap, std::function<void()> onRename,
                   std::function<void()> onDelete, QWidget* parent = nullptr);

    const CanvasInfoData& size() const { return size_; }
    // The inch name in inches when it has one, else the name.
    QString titleText() const;
    QString captionText() const;
    QWidget* menuButton() const { return menuButton_; }
    AppContextMenu* menu() const { return menu_; }
    CanvasSizePreview* preview() const { return preview_; }

  protected:
    void onTapCompleted() override;
    QString defaultAccessibleName() const override { return titleText(); }
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void rebuildMenu();

    CanvasInfoData size_;
    std::function<void()> onTap_;
    std::function<void()> onRename_;
    std::function<void()> onDelete_;
    CanvasSizePreview* preview_;
    QWidget* shade_ = nullptr;
    AppContextMenu* menu_ = nullptr;
    QWidget* menuButton_ = nullptr;
};

class CommonUseSizePage : public QWidget {
    Q_OBJECT
  public:
    CommonUseSizePage(DialogContext dialogContext, CanvasInfoEnterType enterType,
                      std::shared_ptr<CommonUseSizePageState> state, QWidget* parent = nullptr);
    ~CommonUseSizePage() override;

    const CommonUseSizePageState& state() const { return *state_; }
    const QList<SizeChooseTypeModel>& types() const { return types_; }
    // The search field, the cards shown and the splitter between the panes.
    QLineEdit* searchField() const { return search_; }
    QList<ConvasInfoCard*> cards() const;
    QSplitter* splitter() const { return splitter_; }
    // What the size pane shows now.
    enum class Shown { loading, grid, empty, error };
    Shown shown() const { return shown_; }
    // The width the grid lays its cards out in.
    int gridWidth() const;

    void selectType(int index);
    void setSearchText(const QString& text);
    // Closes the page with the result (and a picked size).
    void close(std::optional<CanvasInfoData> selected = std::nullopt);

    QCoro::Task<void> rename(CanvasInfoData size);
    QCoro::Task<void> remove(CanvasInfoData size);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QCoro::Task<void> loadTypes();
    QCoro::Task<void> loadSizes(int generation);
    void rebuildTypes();
    void showSizes();
    void layoutCards();
    void setShown(Shown shown, QWidget* view);

    DialogContext dialog_;
    CanvasInfoEnterType enterType_;
    std::shared_ptr<CommonUseSizePageState> state_;
    QList<SizeChooseTypeModel> types_;
    QList<CanvasInfoData> shownSizes_;
    QList<QWidget*> typeEntries_;
    QSplitter* splitter_ = nullptr;
    QWidget* typeList_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* pane_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    QWidget* grid_ = nullptr;
    QList<ConvasInfoCard*> cards_;
    QWidget* loading_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* error_ = nullptr;
    Shown shown_ = Shown::loading;
    int generation_ = 0;
};

}  // namespace qp
