// The application built with no hidden feature (QP_HIDDEN_FEATURES empty): the editor's element palette
// offers the spreadsheet entry and the font picker its upload page. Every other test executable links
// the set of the build, the shipped one by default, which hides both.
#include "../quillet_pro_pc/pages/edit_main/editor_fixture.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_picker.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_upload_panel.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_items_side.h"
#include "quillet_pro_pc/widgets/side_tab/side_tab_view.h"

namespace qp::test {
namespace {

class AllFeaturesShown : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        CurrentLanguage::set(SupportedLanguage::english);
    }
    void TearDown() override {
        CurrentLanguage::set(std::nullopt);
        EditorFixture::TearDown();
    }
};

TEST_F(AllFeaturesShown, ThePaletteOffersTheSpreadsheetAndTheFontPickerItsUploadPage) {
    ASSERT_EQ(FeatureToggleConfig::buildHiddenFeatures(), QStringList()) << "built with another set";

    auto* screen = open(label(50, 30));
    auto* side = screen->findChild<PatternItemsSide*>();
    ASSERT_NE(side, nullptr);
    // The shipped palette's nine entries, then the spreadsheet's.
    const QList<PatternItemsSideButton*> buttons = side->buttons();
    ASSERT_EQ(buttons.size(), 10);
    EXPECT_EQ(buttons.last()->model().title, "Excel");

    server.route("GET", "/api/printer/font/getFontType", HttpTestResponse::json(R"({"code":200,"data":[]})"));
    FontSelectorDropdown picker([](const FontNameItemData&) {}, std::nullopt, &screen->tab());
    picker.show();
    ASSERT_TRUE(spinUntil([&] { return picker.tabs() != nullptr; }));
    EXPECT_EQ(picker.tabs()->config().titles, (QStringList{"Recently", "Upload"}));
    EXPECT_NE(qobject_cast<FontUploadPanel*>(picker.tabs()->pageController()->widget(1)), nullptr);
}

}  // namespace
}  // namespace qp::test
