/*
 * Moves bytes to and from one USB printer through Windows overlapped I/O, with one operation
 * outstanding per pipe at a time. open() must succeed first, since write() and
 * startContinuousRead() throw without it. A write blocks on one event until each pack is done,
 * while the read side keeps a single request queued: pollContinuousRead() collects a finished one,
 * copies its bytes and queues the next. reading_ tells whether that loop is running and
 * readPending_ whether a request is outstanding.
 */
#include "system_printer_win/win_usb_printer_connection.h"

#include <algorithm>
#include <vector>

namespace qp {

namespace {

const QString kWriteOp = QStringLiteral("WriteFile");
const QString kReadOp = QStringLiteral("ReadFile");

// CreateFileW reports failure with the invalid handle and CreateEventW with null, so both values
// count as not open.
bool isOpenHandle(WinHandle h) { return h != kWinNullHandle && h != kWinInvalidHandle; }

}  // namespace

WinUSBPrinterConnection::WinUSBPrinterConnection(WinUSBPrinterDevice device, WinApi& api)
    : api_(api), device_(std::move(device)) {}

WinUSBPrinterConnection::~WinUSBPrinterConnection() { close(); }

bool WinUSBPrinterConnection::open() {
    if (open_) return true;
    if (device_.symbolic.isEmpty()) return false;
    const std::u16string path = device_.symbolic.toStdU16String();
    readHandle_ = api_.CreateFileW(path + u"\\PIPE00\\", win32::kGenericRead, win32::kFileShareRead,
                                   win32::kOpenExisting, win32::kFileFlagOverlapped, kWinNullHandle);
    writeHandle_ = api_.CreateFileW(path + u"\\PIPE01\\", win32::kGenericWrite, win32::kFileShareWrite,
                                    win32::kOpenExisting, win32::kFileFlagOverlapped, kWinNullHandle);
    // Auto-reset, so the wait that sees the event fire also clears it for the next pack.
    writeEvent_ = api_.CreateEventW(false, false);
    // Checked together after all three attempts, so a partial success, such as a read pipe without
    // a write pipe, is undone below and a later open() starts from null handles.
    if (isOpenHandle(readHandle_) && isOpenHandle(writeHandle_) && isOpenHandle(writeEvent_)) {
        open_ = true;
        return true;
    }
    closeHandle(readHandle_);
    closeHandle(writeHandle_);
    closeHandle(writeEvent_);
    return false;
}

void WinUSBPrinterConnection::closeHandle(WinHandle& handle) {
    if (isOpenHandle(handle)) api_.CloseHandle(handle);
    handle = kWinNullHandle;
}

void WinUSBPrinterConnection::close() {
    // Reading has to end first: the cancel and the wait for its completion need readHandle_ and
    // readEvent_ still valid.
    stopContinuousRead();
    closeHandle(readHandle_);
    closeHandle(writeHandle_);
    closeHandle(writeEvent_);
    closeHandle(readEvent_);
    open_ = false;
}

qsizetype WinUSBPrinterConnection::write(const QByteArray& bytes, const std::function<void(double)>& onProgress) {
    if (!open_)
        throw WinUsbPrinterException(kWriteOp, WinUsbPrinterException::kDeviceNotOpen,
                                     QStringLiteral("Device not open"));
    const qsizetype total = bytes.size();
    if (total == 0) return 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if (total <= kPackSize) {
        writeSinglePack(data, static_cast<std::uint32_t>(total));
        return total;
    }
    qsizetype written = 0;
    // 150 bytes go out as packs of 64, 64 and 22, with progress of about 0.43, 0.85 and 1; up to
    // 64 bytes take the branch above and report none. An exception from a pack ends the loop with
    // the earlier packs already sent.
    while (written < total) {
        const qsizetype n = std::min(kPackSize, total - written);
        writeSinglePack(data + written, static_cast<std::uint32_t>(n));
        written += n;
        if (onProgress) onProgress(static_cast<double>(written) / static_cast<double>(total));
    }
    return written;
}

void WinUSBPrinterConnection::writeSinglePack(const std::uint8_t* data, std::uint32_t size) {
    // The pack's bytes and record live until the pack has finished, also when it is abandoned.
    const std::vector<std::uint8_t> pack(data, data + size);
    WinOverlapped record;
    record.hEvent = writeEvent_;
    std::uint32_t written = 0;
    // The immediate answer tells nothing: the outcome is read from the record once the event fires.
    api_.WriteFile(writeHandle_, pack, size, &written, &record);
    const std::uint32_t waited = api_.WaitForSingleObject(writeEvent_, kPackTimeoutMs);
    if (waited == win32::kWaitTimeout) {
        api_.CancelIo(writeHandle_);
        awaitCancelled(writeHandle_, &record);
        throw WinUsbPrinterException(kWriteOp, WinUsbPrinterException::kTimedOut,
                                     QStringLiteral("Operation timed out"));
    }
    if (waited != win32::kWaitObject0) {
        // Read before CancelIo, which may overwrite the last error.
        const std::uint32_t error = api_.GetLastError();
        api_.CancelIo(writeHandle_);
        awaitCancelled(writeHandle_, &record);
        throw WinUsbPrinterException::win32(kWriteOp, error);
    }
    std::uint32_t transferred = 0;
    if (!api_.GetOverlappedResult(writeHandle_, &record, &transferred, false))
        throw WinUsbPrinterException(kWriteOp, WinUsbPrinterException::kOverlappedResultFailed,
                                     QStringLiteral("GetOverlappedResult failed"));
    // A short transfer is an error and the rest is not sent: 40 of 64 bytes raises "Partial write:
    // 40/64".
    if (transferred != size)
        throw WinUsbPrinterException(kWriteOp, WinUsbPrinterException::kPartialWrite,
                                     QStringLiteral("Partial write: %1/%2").arg(transferred).arg(size));
}

void WinUSBPrinterConnection::awaitCancelled(WinHandle file, WinOverlapped* record) {
    std::uint32_t ignored = 0;
    // The final true makes the call block until the operation ends; its outcome no longer matters
    // to the caller.
    api_.GetOverlappedResult(file, record, &ignored, true);
}

void WinUSBPrinterConnection::startContinuousRead() {
    if (!open_)
        throw WinUsbPrinterException(QStringLiteral("StartContinuousRead"), WinUsbPrinterException::kDeviceNotOpen,
                                     QStringLiteral("Device not open"));
    // The event outlives a stop and is reused by the next start; close() releases it.
    if (readEvent_ == kWinNullHandle) {
        // Manual-reset, so a poll or teardown that sees the event set does not consume it;
        // queueContinuousRead() clears it before each read.
        const WinHandle event = api_.CreateEventW(true, false);
        if (event == kWinNullHandle)
            throw WinUsbPrinterException::win32(QStringLiteral("CreateEvent"), api_.GetLastError());
        readEvent_ = event;
    }
    if (!readRecord_) readRecord_ = std::make_unique<WinOverlapped>();
    if (!readBuffer_) readBuffer_ = std::make_unique<std::array<std::uint8_t, kReadBufferSize>>();
    queueContinuousRead();
}

void WinUSBPrinterConnection::queueContinuousRead() {
    // An outstanding request owns the one record and buffer, so a second call leaves them
    // untouched.
    if (!open_ || !readBuffer_ || !readRecord_ || readPending_) return;
    readRecord_->internal = 0;
    readRecord_->internalHigh = 0;
    readRecord_->offset = 0;
    readRecord_->offsetHigh = 0;
    readRecord_->hEvent = readEvent_;
    api_.ResetEvent(readEvent_);
    if (!api_.ReadFile(readHandle_, *readBuffer_, kReadBufferSize, nullptr, readRecord_.get())) {
        const std::uint32_t error = api_.GetLastError();
        // Pending is the usual answer to an overlapped read. One that completes at once is also
        // marked pending below, and the next poll collects it.
        if (error != win32::kErrorIoPending && error != win32::kErrorMoreData)
            throw WinUsbPrinterException::win32(kReadOp, error);
    }
    readPending_ = true;
    reading_ = true;
}

std::optional<QByteArray> WinUSBPrinterConnection::pollContinuousRead() {
    if (!reading_) return std::nullopt;
    // Reached when an earlier attempt to queue the next read threw after readPending_ was cleared;
    // this poll only tries to queue again.
    if (!readPending_) {
        queueContinuousRead();
        return std::nullopt;
    }
    if (api_.WaitForSingleObject(readEvent_, 0) != win32::kWaitObject0) return std::nullopt;
    std::uint32_t n = 0;
    if (!api_.GetOverlappedResult(readHandle_, readRecord_.get(), &n, false)) {
        const std::uint32_t error = api_.GetLastError();
        // Cleared before queueing again, as queueContinuousRead() returns early while it is set.
        readPending_ = false;
        if (error == win32::kErrorOperationAborted) {
            queueContinuousRead();
            return std::nullopt;
        }
        reading_ = false;
        throw WinUsbPrinterException::win32(kReadOp, error);
    }
    readPending_ = false;
    if (n == 0) {
        queueContinuousRead();
        return std::nullopt;
    }
    const std::uint32_t filled = std::min(n, kReadBufferSize);
    // Copied before the next request is queued, since that one writes into the same buffer.
    QByteArray copy(reinterpret_cast<const char*>(readBuffer_->data()), static_cast<qsizetype>(filled));
    queueContinuousRead();
    return copy;
}

void WinUSBPrinterConnection::stopContinuousRead() { teardownContinuousRead(); }

void WinUSBPrinterConnection::teardownContinuousRead() {
    if (reading_) {
        if (readRecord_) api_.CancelIoEx(readHandle_, readRecord_.get());
        std::uint32_t waited = win32::kWaitObject0;
        if (readEvent_ != kWinNullHandle) waited = api_.WaitForSingleObject(readEvent_, kReadCancelWaitMs);
        // The cancel gets 50 ms to take effect; a read still outstanding after that is waited for
        // without limit. With nothing pending the event may stay unset, and no operation exists to
        // wait for.
        if (readPending_ && readRecord_ && waited != win32::kWaitObject0)
            awaitCancelled(readHandle_, readRecord_.get());
        readPending_ = false;
        reading_ = false;
    }
    releaseContinuousResources();
}

void WinUSBPrinterConnection::releaseContinuousResources() {
    readRecord_.reset();
    readBuffer_.reset();
}

bool WinUSBPrinterConnection::isDeviceConnected() {
    if (!open_) return false;
    // Access 0 asks for neither reading nor writing, and the connection's own handles are left
    // alone.
    const WinHandle probe =
        api_.CreateFileW(device_.symbolic.toStdU16String(), 0, win32::kFileShareRead | win32::kFileShareWrite,
                         win32::kOpenExisting, 0, kWinNullHandle);
    if (probe == kWinInvalidHandle) {
        api_.GetLastError();
        return false;
    }
    api_.CloseHandle(probe);
    return true;
}

namespace WinUSBPrinterDeviceConnectionExt {

std::unique_ptr<WinUSBPrinterConnection> connection(const WinUSBPrinterDevice& device) {
    return std::make_unique<WinUSBPrinterConnection>(device);
}

std::unique_ptr<WinUSBPrinterConnection> openConnection(const WinUSBPrinterDevice& device) {
    auto c = connection(device);
    if (!c->open()) return nullptr;
    return c;
}

}  // namespace WinUSBPrinterDeviceConnectionExt

}  // namespace qp
