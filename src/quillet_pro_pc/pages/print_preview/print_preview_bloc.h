// The state holder of one print preview: print direction, copies, collation, the page range of a
// label with per-page content, the item range of a multi-item job and the page shown; from them
// the preview list (what the page indicator pages through) and the final print list (one entry per
// printed page, copies included). It also keeps the connected printer's settings row and brings
// every item to the connected printer's resolution. The direction is remembered across previews.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "quillet_pro_pc/core/database/printer_setting_data.h"
#include "quillet_pro_pc/debug/app_debug_tools.h"
#include "quillet_pro_pc/printing/ip_base_item.h"
#include "quillet_pro_pc/printing/p_direction_type.h"

namespace qp {

struct PrintPreviewState {
    enum class Kind { initial, normal };
    Kind kind = Kind::initial;
    PDirectionType direction = PDirectionType::d0;
    int printCount = 1;
    std::vector<IpBaseItemPtr> previewItems;
    std::vector<IpBaseItemPtr> finalPrintItems;
    int currentPreviewIndex = 0;
    int startPage = 1;
    int endPage = 5;
    bool printByCollate = true;
    bool isDynamicLabel = false;
    std::optional<PrinterSettingData> printerSettingData;
    int pageCount = 0;
    int printRangeStart = 1;
    int printRangeEnd = 1;

    bool operator==(const PrintPreviewState&) const = default;

    IpBaseItemPtr currentPreviewItem() const;
    // Distinct pages of one copy.
    int printCountPerSheet() const;
    bool showPrintByCollate() const;
    // The current item's size in mm, width and height exchanged at 90 and 270 degrees.
    QSizeF paperSizeAfterRotate() const;
    // A printer is connected, its maximum paper width is known and the turned label is wider.
    bool isOverPrintWidth() const;
};

struct PrintPreviewInitialEvent {};
struct PrintPreviewDirectionChanged {
    PDirectionType direction;
};
struct PrintPreviewPrintCountChanged {
    int printCount;
};
struct PrintPreviewEventConnectedPrinterChanged {
    std::optional<int> dpi;
};
struct PrintPreviewEventUpdateStartEndPage {
    std::optional<int> startPage;
    std::optional<int> endPage;
};
struct PrintPreviewEventUpdatePrintRange {
    int start;
    int end;
    bool operator==(const PrintPreviewEventUpdatePrintRange&) const = default;
};
struct PrintPreviewEventUpdatePrintByCollate {
    bool printByCollate;
};
struct PrintPreviewEventUpdateCurrentPreviewIndex {
    int index;
    bool operator==(const PrintPreviewEventUpdateCurrentPreviewIndex&) const = default;
};
struct PrintPreviewEventPrinterSettingChanged {};

using PrintPreviewEvent =
    std::variant<PrintPreviewInitialEvent, PrintPreviewDirectionChanged, PrintPreviewPrintCountChanged,
                 PrintPreviewEventConnectedPrinterChanged, PrintPreviewEventUpdateStartEndPage,
                 PrintPreviewEventUpdatePrintRange, PrintPreviewEventUpdatePrintByCollate,
                 PrintPreviewEventUpdateCurrentPreviewIndex, PrintPreviewEventPrinterSettingChanged>;

class PrintPreviewBloc : public QObject {
    Q_OBJECT
  public:
    // The connected printer's settings row (created from its template's defaults when absent), or
    // none without a connected printer.
    using SettingRowReader = std::function<QCoro::Task<std::optional<PrinterSettingData>>()>;
    static SettingRowReader applicationSettingRow();

    explicit PrintPreviewBloc(std::vector<IpBaseItemPtr> items, SettingRowReader settingRow = applicationSettingRow(),
                              QObject* parent = nullptr);
    ~PrintPreviewBloc() override;

    const PrintPreviewState& state() const { return state_; }
    // Handled in order on later turns of the event loop.
    void add(PrintPreviewEvent event);
    void close();
    bool isClosed() const { return closed_; }
    int pendingTasks() const { return *running_; }

    const std::vector<IpBaseItemPtr>& items() const { return items_; }
    bool isDynamicLabel() const;
    bool showPrintRange() const { return items_.size() > 1; }

  signals:
    void stateChanged(const qp::PrintPreviewState& state);

  private:
    void handle(const PrintPreviewEvent& event);
    void emitState();
    PrintPreviewState toState() const;
    void regenerate();
    std::vector<IpBaseItemPtr> dynamicPages() const;
    void generatePreviewItems();
    void generateFinalPrintItems();
    QCoro::Task<void> readSettingRow();
    QCoro::Task<void> openImageCacheAfterFirstPreview();
    void launch(QCoro::Task<void> task);

    std::vector<IpBaseItemPtr> items_;
    SettingRowReader settingRow_;
    PrintPreviewState state_;
    PDirectionType direction_ = PDirectionType::d0;
    int printCount_ = 1;
    int currentPreviewIndex_ = 0;
    int startPage_ = 1;
    int endPage_ = 5;
    int printRangeStart_ = 1;
    int printRangeEnd_ = 1;
    bool printByCollate_ = true;
    std::vector<IpBaseItemPtr> previewItems_;
    std::vector<IpBaseItemPtr> finalPrintItems_;
    std::optional<PrinterSettingData> printerSettingData_;
    std::shared_ptr<DebugCacheFolderOpener> opener_ = std::make_shared<DebugCacheFolderOpener>();
    bool closed_ = false;
    std::shared_ptr<int> running_ = std::make_shared<int>(0);
};

}  // namespace qp
