// Shared fixture pieces of the USB transport tests: a fake bus behind the binding and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <cstdio>
#include <memory>
#include <mutex>

#include "norvo_printer_support/libusb_logger/libusb_logger.h"
#include "norvo_printer_support/libusb_wrapper/libusb_wrapper.h"
#include "support/fake_usb_bus.h"

namespace qp::test {

// Captures every console line of the USB log (all threads).
class UsbLogCapture {
  public:
    UsbLogCapture() {
        LibusbLogger::setConsoleSink([this](const QString& line) {
            std::lock_guard lock(mutex_);
            lines_ << line;
            if (qEnvironmentVariableIsSet("QP_USB_TEST_LOG")) {
                std::fprintf(stderr, "%s\n", line.toUtf8().constData());
            }
        });
    }
    ~UsbLogCapture() { LibusbLogger::setConsoleSink({}); }

    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    bool contains(const QString& text) const { return count(text) > 0; }
    int count(const QString& text) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& l : lines_) {
            if (l.contains(text)) {
                ++n;
            }
        }
        return n;
    }
    // True when a line holding `text` was printed at `level` ("DEBUG", "ERROR", ...).
    bool containsAt(const QString& level, const QString& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_) {
            if (l.contains(QStringLiteral("[") + level + QStringLiteral("]")) && l.contains(text)) {
                return true;
            }
        }
        return false;
    }

  private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

// A fake bus installed as the only library the wrapper can load; the test thread logs at debug.
class UsbBusFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        bus = std::make_shared<FakeUsbBus>();
        LibusbWrapper::setLibraryCandidates({bus->candidate()});
        LibusbWrapper::resetInstance();
        LibusbLogger::setGlobalLevel(LibusbLogLevel::debug);
        LibusbLogger::resetInstance();
    }
    void TearDown() override {
        LibusbWrapper::resetInstance();
        LibusbWrapper::setLibraryCandidates(LibusbWrapper::defaultLibraryCandidates());
        LibusbWrapper::setSysfsRoot(QStringLiteral("/sys/bus/usb/devices"));
        LibusbLogger::setGlobalLevel(LibusbLogLevel::warning);
        LibusbLogger::resetInstance();
    }

    UsbLogCapture log;
    std::shared_ptr<FakeUsbBus> bus;
};

}  // namespace qp::test
