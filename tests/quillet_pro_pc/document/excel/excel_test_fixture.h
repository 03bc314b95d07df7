// Shared set-up of the spreadsheet state tests: a fresh state, a temporary settings file and
// application-data folder, and label items of the kinds a spreadsheet binds.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/document/excel/excel_binding_storage.h"
#include "quillet_pro_pc/document/excel/excel_remote.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "support/event_loop.h"
#include "support/qstring_print.h"

namespace qp::test {

template <typename Base = ::testing::Test>
class ExcelStateFixtureOn : public Base {
  protected:
    void SetUp() override {
        Base::SetUp();
        ASSERT_TRUE(dir_.isValid());
        StorageService::resetInstance();
        await(StorageService::instance().init(dir_.filePath(QStringLiteral("settings.ini"))));
        await(FilePaths::init(dir_.filePath(QStringLiteral("support"))));
        ExcelFileCache::resetForTests();
        ExcelState::resetInstanceForTests();
        ExcelNetworkRecovery::instance().reset();
        ExcelService::downloadLimit() = ExcelService::kMaxDownloadBytes;
        tab_ = QStringLiteral("tab-%1").arg(
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        canvas_ = CanvasState::create();
    }

    void TearDown() override {
        canvas_->onClose();
        canvas_.reset();
        ExcelState::resetInstanceForTests();
        ExcelFileCache::resetForTests();
        StorageService::resetInstance();
        Base::TearDown();
    }

    ExcelState& state() { return ExcelState::instance(); }
    // The tab's canvas state (the fixture's own tab).
    const std::shared_ptr<CanvasState>& canvas() const { return canvas_; }

    // Loads a CSV text through the spreadsheet parser.
    void loadCsv(const QByteArray& csv, const QString& name = QStringLiteral("people.csv")) {
        await(state().loadBytes(csv, name));
    }

    // The tab's snapshot as a reader sees it (the waiting write done first).
    std::optional<QString> stored(const QString& key) const {
        ExcelBindingStorage::flush();
        return written(key);
    }
    // What the settings file holds now.
    std::optional<QString> written(const QString& key) const {
        return StorageService::instance().getString(ExcelBindingStorage::kKeyPrefix + key);
    }

    static DrawAttributeItem text(const QString& id, const QString& content, double width = 20) {
        VEKTextItem payload;
        payload.content = content;
        DrawAttributeItem item =
            ItemInit::drawAttributeItemDef(EditType::text, {width, 5}, {1, 1}, {.textItem = payload});
        item.id = id;
        item.selected = false;
        return item;
    }
    static DrawAttributeItem code(const QString& id, const QString& content, bool withText = true) {
        VEKTextItem payload;
        payload.content = content;
        ItemInit::Payloads payloads{.codeItem = VEKCodeItem{}};
        if (withText) {
            payloads.textItem = payload;
        }
        DrawAttributeItem item = ItemInit::drawAttributeItemDef(EditType::oneCode, {30, 10}, {1, 8}, payloads);
        item.id = id;
        item.selected = false;
        return item;
    }

    QTemporaryDir dir_;
    QString tab_;
    std::shared_ptr<CanvasState> canvas_;
};

using ExcelStateFixture = ExcelStateFixtureOn<>;

}  // namespace qp::test
