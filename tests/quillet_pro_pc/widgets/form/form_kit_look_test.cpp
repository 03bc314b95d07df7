/*
 * Renders a column of form widgets in a host window and compares chosen pixels with fixed colours.
 * The panel is built, shown and settled first, then grabbed once; the saved picture and the colour
 * checks share that image. Sample points are given in a widget's own coordinates and mapped to the
 * panel, which needs one image pixel per widget unit. A hand-driven clock is installed before the
 * widgets are made.
 */
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/widgets/form/form_date_time.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/form/form_file_selector.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_radio.h"
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"

namespace qp {
namespace {

class FormKitLookTest : public test::HostWindowTest {
  protected:
    FormKitLookTest() : scope_(clock_) {}
    // Must stay declared before scope_, which is built from it: members are constructed in this
    // order and destroyed in reverse, so the clock outlives the scope.
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
};

// The container comes back without a parent; adding it to the panel's column gives it one.
QWidget* row(const QString& title, QWidget* child) {
    FormItemContainerConfig c;
    c.title = title;
    c.child = child;
    return new FormItemContainer(c);
}

// A property panel made of the kit, rendered once: the grounds and outlines of the rows are the
// kit's palette, and the picture is kept for a look by eye.
TEST_F(FormKitLookTest, PanelOfFormRowsRendersInTheKitPalette) {
    auto* panel = new QWidget(&window_);
    // A plain child widget paints its palette's Window colour only when auto fill is on.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(16);
    auto* number = new FormNumberField({.digits = 1, .max = "300", .min = "10", .step = 1, .initNumber = 50.0});
    column->addWidget(row(QStringLiteral("Width"), number));
    FormDropdownSelector<QString>::Config dropdown;
    dropdown.items = {QStringLiteral("Gap"), QStringLiteral("Black mark")};
    dropdown.itemLabel = [](const QString& s) { return s; };
    dropdown.value = QStringLiteral("Gap");
    auto* select = new FormDropdownSelector<QString>(dropdown);
    column->addWidget(row(QStringLiteral("Paper"), select));
    FormTabsSelector::Config tabs;
    tabs.tabs = {FormTabItemModel{new QLabel("mm"), new QLabel("mm"), 0},
                 FormTabItemModel{new QLabel("inch"), new QLabel("inch"), 1}};
    tabs.selectedIndex = 0;
    auto* bar = new FormTabsSelector(tabs);
    column->addWidget(row(QStringLiteral("Unit"), bar));
    FormFileSelectorConfig file;
    file.placeholder = new QLabel(QStringLiteral("+"));
    auto* picker = new FormFileSelector(file);
    column->addWidget(row(QStringLiteral("Picture"), picker));
    FormDateSelectorConfig date;
    date.date = QDateTime(QDate(2024, 2, 29), QTime(8, 0));
    auto* dateButton = new FormDateSelector(date);
    column->addWidget(row(QStringLiteral("Date"), dateButton));
    FormTimeSelectorConfig time;
    time.time = date.date;
    column->addWidget(new FormTimeSelector(time));
    column->addStretch(1);
    // This test gives window_ no layout, so the panel's size is set by hand; the sampled positions
    // depend on it.
    panel->setGeometry(0, 0, 360, 560);
    panel->show();
    settle();

    const QImage image = test::grabWindow(*panel);
    // QImage::save does not create directories, so the target folder has to exist first.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(QP_ARTIFACT_DIR "/form_kit_panel.png")));
    auto at = [&](QWidget* w, QPoint p) { return QColor(image.pixel(w->mapTo(panel, p))); };
    EXPECT_EQ(at(number, QPoint(6, number->height() / 2)), QColor::fromRgba(0xFFF5F5F5));
    // Row 0 is the top outline, and a third of the way along keeps clear of the rounded corners.
    EXPECT_EQ(at(number, QPoint(number->width() / 3, 0)), QColor::fromRgba(0xFFE6E6E6));
    EXPECT_EQ(at(select, QPoint(6, select->height() / 2)), QColor::fromRgba(0xFFF5F5F5));
    // With two tabs, three quarters across falls in the second, which is not selected and so shows
    // the bar's ground.
    EXPECT_EQ(at(bar, QPoint(bar->width() * 3 / 4, bar->height() / 2)), QColor::fromRgba(0xFFF5F5F5));
    EXPECT_EQ(at(bar, QPoint(6, bar->height() / 2)), QColor(Qt::white)) << "the indicator covers the selected tab";
    EXPECT_EQ(at(dateButton, QPoint(4, 4)), QColor::fromRgba(0xFFF5F5F5));
    // The dashed outline: dash and gap alternate along the top edge.
    int changes = 0;
    QColor last = at(picker, QPoint(8, 0));
    for (int x = 9; x < 48; ++x) {
        const QColor c = at(picker, QPoint(x, 0));
        changes += c != last;
        last = c;
    }
    EXPECT_GE(changes, 8);
}

}  // namespace
}  // namespace qp
