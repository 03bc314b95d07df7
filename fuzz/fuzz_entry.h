// The libFuzzer entry points of one harness: a Qt core application for the readers that need one
// (event loop, image plug-ins), then the harness body on every input. A body answers false when the
// reader broke one of its rules; that stops the run like a crash does.
#pragma once

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstddef>
#include <cstdint>

#define QP_FUZZ_ENTRY(body)                                                                 \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {                          \
        static QCoreApplication app(*argc, *argv);                                          \
        /* The readers log every refusal; keep the run quiet. */                            \
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false")); \
        return 0;                                                                           \
    }                                                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {               \
        if (!(body)(data, size)) {                                                          \
            __builtin_trap();                                                               \
        }                                                                                   \
        return 0;                                                                           \
    }
