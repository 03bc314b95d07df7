// Material and border catalogue, printer configurations and the usage records sent to the server.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "data_bridge/device/device_info.h"
#include "fluxon_module/canvas/edit_type.h"
#include "norvo_printer/enums/auto_dotted_type.h"
#include "norvo_printer/enums/paper_type.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/core/vek_material_item.h"
#include "quillet_pro_pc/services/apis/api_models.h"
#include "quillet_pro_pc/services/apis/template_services.h"

namespace qp {

class EditService {
  public:
    explicit EditService(NetworkService& client = NetworkService::instance()) : client_(client) {}
    // Borders for the border kind, materials for every other kind; absent data gives an empty list.
    QCoro::Task<ApiResponse<std::vector<VEKMaterialTypeItem>>> getTypeList(EditType editType);
    QCoro::Task<ApiResponse<std::vector<VEKMaterialItem>>> getList(EditType editType, std::int64_t typeId);
    static bool isBorder(EditType editType);

  private:
    NetworkService& client_;
};

class PrinterConfigService {
  public:
    explicit PrinterConfigService(NetworkService& client = NetworkService::instance()) : client_(client) {}
    QCoro::Task<ApiResponse<std::vector<BasePrinterInfoTemplate>>> getPrinterTemplatesList();

  private:
    NetworkService& client_;
};

enum class ServerLogPrinterConnectType { BLE, USB, System };
QString serverLogConnectTypeCode(ServerLogPrinterConnectType type);
// The fixed name the print record sends for a paper kind.
QString paperTypeRecordName(PaperType type);

class ServerLogService {
  public:
    using DeviceInfoSource = std::function<QCoro::Task<std::optional<DeviceInfoModel>>()>;

    explicit ServerLogService(NetworkService& client = NetworkService::instance(), DeviceInfoSource deviceInfo = {});

    // None (and nothing sent) when the device information cannot be read.
    QCoro::Task<std::optional<ApiResponse<Json>>> uploadDeviceLog();
    QCoro::Task<ApiResponse<Json>> uploadPrinterConnectLog(
        std::optional<QString> bluetoothAddress, std::optional<QString> customerName,
        std::optional<QString> printerName, std::optional<ServerLogPrinterConnectType> connectType = std::nullopt,
        std::optional<QString> firmwareVersion = std::nullopt, std::optional<QString> sn = std::nullopt);
    QCoro::Task<ApiResponse<Json>> uploadPrintLog(int canvasTypeId, ServerLogPrinterConnectType connectType, int copies,
                                                  std::optional<QString> customerName, int pageNum, double height,
                                                  double width, std::optional<PaperType> paperType,
                                                  std::optional<QString> printerName);

  private:
    NetworkService& client_;
    DeviceInfoSource deviceInfo_;
};

}  // namespace qp
