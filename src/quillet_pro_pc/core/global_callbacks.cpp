#include "quillet_pro_pc/core/global_callbacks.h"

#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/database/pattern_data_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"

namespace qp {

QCoro::Task<void> GlobalCallbacks::onDefaultUserRegistered() {
    co_await DatabaseService::instance().patternDataDao().mergeLocalDataToCurrentUser();
    co_await DatabaseService::instance().canvasInfoDao().mergeLocalDataToCurrentUser();
    co_await DatabaseService::instance().patternDataDao().clearDefaultUserData();
    co_await DatabaseService::instance().canvasInfoDao().clearDefaultUserData();
}

}  // namespace qp
