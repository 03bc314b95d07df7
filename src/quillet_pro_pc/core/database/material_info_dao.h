// Data-access object of the materials table.
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/material_info_data.h"

namespace qp {

class MaterialInfoDao {
  public:
    explicit MaterialInfoDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}
    static MaterialInfoDao forCurrentUser();

    // Records a placed material: a new row "7"+id, or the found row's time and payload refreshed.
    // Errors of the write reach the caller.
    QCoro::Task<void> insertMaterialItem(VEKMaterialItem material);
    // Every row whose edit type is 7 (decal), in storage order; empty (and logged) on error.
    QCoro::Task<std::vector<MaterialInfoData>> queryTypeList();

  private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qp
