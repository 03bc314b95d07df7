/*
 * Lets the user bind one canvas item to a spreadsheet column, and hatches bound items on the
 * canvas. The controls write to the shared ExcelState or to the tab's canvas; each new revision of
 * the state then makes the panel discard its controls and build them again from the current
 * values. installExcelBinding hooks the panel, the hatching and the network retry into slots that
 * other modules call.
 */
#include "quillet_pro_pc/pages/edit_main/excel/excel_association.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/global_callbacks.h"
#include "quillet_pro_pc/document/excel/excel_remote.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_overlays.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/excel/excel_canvas_binding.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

const QString kExcelPanelHeading = QStringLiteral("Excel data source");
const QString kExcelPanelBindData = QStringLiteral("Bind data");
const QString kExcelPanelNoColumns = QStringLiteral("The current Excel has no available columns");
const QString kExcelPanelOutputType = QStringLiteral("Output type");
const QString kExcelPanelShowHeader = QStringLiteral("Show column header");
const QString kExcelPanelBindingColumn = QStringLiteral("Binding column");

QLabel* excelSmallGrey(const QString& key, const char* name) {
    auto* label = new QLabel(translate(key));
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QStringLiteral("QLabel { color: #8A8A8A; font-size: 12px; }"));
    label->setWordWrap(true);
    return label;
}

SwitchRow* excelSwitchRow(const QString& key, bool value, std::function<void(bool)> onChanged, const char* name) {
    auto* row =
        new SwitchRow(value, std::move(onChanged), translate(key), LabelStyle{QColor(Palette::kSheetCaption), 12}, 24);
    row->setObjectName(QString::fromLatin1(name));
    AccessibleDescriptor::of(row->switchView()).name([key] { return translate(key); });
    return row;
}

ExcelState& panelExcel() { return ExcelState::instance(); }

}  // namespace

// The item is kept as a copy but the tab as a reference, so the tab has to outlive this widget.
ExcelAssociationWidget::ExcelAssociationWidget(DrawAttributeItem item, LabelTab& tab, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), tab_(tab) {
    setObjectName(QStringLiteral("ExcelAssociationWidget"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    panelExcel().revision().listen(this, [this](const quint64&) { scheduleRebuild(); });
    rebuild();
}

// Inverse of the kinds table in onTypeSelected. The icon list in buildBound follows the same
// order, so the three have to change together. A kind that is neither code falls back to 0.
int ExcelAssociationWidget::typeIndex(EditType kind) {
    switch (kind) {
        case EditType::oneCode:
            return 1;
        case EditType::twoCode:
            return 2;
        default:
            return 0;
    }
}

// Looks the item up by id on the live canvas, since item_ dates from construction and goes stale,
// for example in its editType after a switch to barcode. An item no longer on the canvas yields
// that old copy.
DrawAttributeItem ExcelAssociationWidget::currentItem() const {
    for (const DrawAttributeItem& item : tab_.canvasState()->items()) {
        if (item.id == item_.id) {
            return item;
        }
    }
    return item_;
}

void ExcelAssociationWidget::scheduleRebuild() {
    // A control's own callback may change the state: the controls are replaced after it returns.
    if (rebuildPending_) {
        return;
    }
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change signalled while it runs schedules another pass
        // instead of being lost.
        rebuildPending_ = false;
        rebuild();
    });
}

void ExcelAssociationWidget::rebuild() {
    // The name is taken before the old body is hidden, because hiding a focused control takes its
    // focus away. Focus returns by object name, so a control that should keep it needs the same
    // name in the new body.
    QWidget* focused = focusWidget();
    const QString focusName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    const bool shown = panelExcel().belongsTo(tab_.id()) && panelExcel().hasExcel();
    setVisible(shown);
    if (!shown) {
        // A fixed height of 0 sets both limits; the two calls below lift them again when the
        // section comes back.
        setFixedHeight(0);
        return;
    }
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    auto* body = new QWidget(this);
    body_ = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto* heading = new QLabel(translate(kExcelPanelHeading));
    heading->setObjectName(QStringLiteral("ExcelAssociationHeading"));
    heading->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; font-size: 14px; }"));
    column->addWidget(heading);
    if (panelExcel().bindingOf(item_.id)) {
        buildBound(column);
    } else {
        buildUnbound(column);
    }
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E5E5E5;"));
    column->addWidget(divider);
    layout()->addWidget(body);
    if (!focusName.isEmpty()) {
        if (auto* again = body->findChild<QWidget*>(focusName)) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
}

void ExcelAssociationWidget::buildUnbound(QVBoxLayout* column) {
    const bool hasColumns = !panelExcel().columns().isEmpty();
    auto* row = excelSwitchRow(
        kExcelPanelBindData, false,
        [this, hasColumns](bool on) {
            if (!on || !hasColumns) {
                scheduleRebuild();
                return;
            }
            // Starts with the first column; the list in the bound view offers the others. Binding
            // comes before applying, as the row reaches the items through the bindings.
            panelExcel().bind(item_.id, panelExcel().columns().first());
            ExcelCanvasBinding::_applyCurrentRow(panelExcel(), tab_);
        },
        "ExcelBindSwitch");
    row->switchView()->setEnabled(hasColumns);
    column->addWidget(row);
    if (!hasColumns) {
        column->addWidget(excelSmallGrey(kExcelPanelNoColumns, "ExcelNoColumnsHint"));
    }
}

void ExcelAssociationWidget::buildBound(QVBoxLayout* column) {
    // Precondition: the item is bound, as rebuild has checked. This copy serves the build, while
    // the column list asks the state again when an entry is chosen.
    const ExcelBinding binding = *panelExcel().bindingOf(item_.id);
    column->addWidget(excelSwitchRow(
        kExcelPanelBindData, true,
        [this](bool on) {
            if (!on) {
                panelExcel().unbind(item_.id);
            }
        },
        "ExcelBindSwitch"));

    column->addWidget(excelSmallGrey(kExcelPanelOutputType, "ExcelOutputTypeLabel"));
    FormTabsSelector::Config config;
    const QStringList icons{QStringLiteral("text_fields"), QStringLiteral("view_week"), QStringLiteral("qr_code_2")};
    for (const QString& icon : icons) {
        config.tabs.append(FormIconTabItemModel::make(MaterialIcon::pixmap(icon, 18, QColor(Palette::kTextDark)),
                                                      MaterialIcon::pixmap(icon, 18, QColor(Palette::kSheetCaption))));
    }
    config.selectedIndex = typeIndex(currentItem().editType);
    config.height = 34;
    config.onChanged = [this](int index) { onTypeSelected(index); };
    auto* selector = new FormTabsSelector(config);
    selector->setObjectName(QStringLiteral("ExcelOutputTypeSelector"));
    AccessibleDescriptor::of(selector).name([] { return translate(kExcelPanelOutputType); });
    column->addWidget(selector);

    column->addWidget(excelSwitchRow(
        kExcelPanelShowHeader, binding.showColumnName,
        [this](bool on) { panelExcel().setShowColumnName(item_.id, tab_.id(), *tab_.canvasState(), on); },
        "ExcelShowHeaderSwitch"));

    column->addWidget(excelSmallGrey(kExcelPanelBindingColumn, "ExcelBindingColumnLabel"));
    if (panelExcel().columns().isEmpty()) {
        column->addWidget(excelSmallGrey(kExcelPanelNoColumns, "ExcelNoColumnsHint"));
        return;
    }
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("ExcelColumnList"));
    AccessibleDescriptor::of(list).name([] { return translate(kExcelPanelBindingColumn); });
    list->setMaximumHeight(200);
    list->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid #E5E5E5; border-radius: 4px; }"));
    for (const QString& name : panelExcel().columns()) {
        auto* entry = new QListWidgetItem(name, list);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        entry->setCheckState(name == binding.columnName ? Qt::Checked : Qt::Unchecked);
        entry->setToolTip(name);
    }
    // Measured after the entries are in, because sizeHintForRow(0) is -1 for an empty list. With
    // rows of 20 pixels, 5 columns give 5 * 20 + 4 = 104; 12 columns give 244, which is cut to 200
    // and scrolls.
    list->setFixedHeight(std::min(200, list->sizeHintForRow(0) * int(panelExcel().columns().size()) + 4));
    // Connected to two signals, since a click may also activate the entry. The second call then
    // finds the text equal to the bound column and stops, so the item is rebound once.
    const auto choose = [this](QListWidgetItem* entry) {
        const auto bound = panelExcel().bindingOf(item_.id);
        if (entry && bound && entry->text() != bound->columnName) {
            ExcelCanvasBinding::rebind(entry->text(), currentItem(), tab_);
        }
    };
    connect(list, &QListWidget::itemClicked, this, choose);
    connect(list, &QListWidget::itemActivated, this, choose);
    column->addWidget(list);
}

void ExcelAssociationWidget::onTypeSelected(int index) {
    if (index < 0 || index > 2) {
        return;
    }
    static const EditType kinds[] = {EditType::text, EditType::oneCode, EditType::twoCode};
    const DrawAttributeItem item = currentItem();
    // Choosing the shown type again has to do nothing: switchType computes a new size, so a text
    // item the user had resized would jump back to 0.9 of the label width.
    if (kinds[index] == item.editType) {
        return;
    }
    ExcelCanvasBinding::switchType(item, tab_, kinds[index]);
}

// ---- the mark ----

void ExcelBindingMark::paintHatch(QPainter& painter, const QRectF& area) {
    painter.save();
    // The clip is set in the caller's coordinates, so it comes before the translation;
    // intersecting keeps a clip the caller already had.
    painter.setClipRect(area, Qt::IntersectClip);
    painter.translate(area.topLeft());
    QColor grey(Qt::gray);
    grey.setAlphaF(0.15);
    painter.setPen(QPen(grey, 0.5));
    const double width = area.width();
    const double height = area.height();
    // Starts one height to the left so that the slanted lines also fill the left edge. For an area
    // 40 wide and 10 high x runs from -10 to 39, which is 50 lines; the first goes from (-10, 10)
    // to (0, 0), and what hangs over is clipped.
    for (double x = -height; x < width; x += 1) {
        painter.drawLine(QPointF(x, height), QPointF(x + height, 0));
    }
    painter.restore();
}

void ExcelBindingMark::paint(QPainter& painter, const DrawAttributeItem& item, const QRectF& frame) {
    if (panelExcel().bindingOf(item.id)) {
        paintHatch(painter, frame);
    }
}

// Each slot is filled just when empty, so a second call changes nothing and a handler set earlier
// stays.
void installExcelBinding() {
    if (!CanvasBeEditingWidget::bindingMarkPainter) {
        CanvasBeEditingWidget::bindingMarkPainter = &ExcelBindingMark::paint;
    }
    if (!ExcelAssociationSection::builder()) {
        ExcelAssociationSection::builder() = [](const DrawAttributeItem& item, LabelTab& tab) -> QWidget* {
            return new ExcelAssociationWidget(item, tab);
        };
    }
    if (!GlobalCallbacks::spreadsheetNetworkRecovery()) {
        GlobalCallbacks::spreadsheetNetworkRecovery() = []() -> QCoro::Task<void> {
            co_await ExcelNetworkRecovery::instance()._retry();
        };
    }
}

}  // namespace qp
