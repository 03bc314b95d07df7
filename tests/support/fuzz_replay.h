// Replays the inputs of a libFuzzer harness through its body (the same function the harness in
// fuzz/ calls): the seed corpus and the regression inputs under tests/fixtures/<folder>/. An input
// stored gzip-compressed (a name ending in ".gz": large inputs that compress well) is replayed
// as what it holds.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "support/gzip.h"

namespace qp::test {

using FuzzBody = std::function<bool(const uint8_t*, size_t)>;

// The bytes of a fixture file (relative to the fixtures folder).
inline QByteArray fixtureBytes(const QString& relativePath) {
    QFile file(QStringLiteral(QP_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open fixture " << relativePath.toStdString();
        return {};
    }
    return file.readAll();
}

// Every file of fuzz_corpus and regressions under the fixture folder through the body; a false
// answer fails the test with the file's name. Returns how many inputs ran.
inline int replayFuzzInputs(const QString& folder, const FuzzBody& body) {
    int count = 0;
    for (const char* part : {"fuzz_corpus", "regressions"}) {
        const QDir dir(QStringLiteral(QP_FIXTURES_DIR "/") + folder + QLatin1Char('/') + QLatin1String(part));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            QByteArray bytes = file.readAll();
            if (name.endsWith(QLatin1String(".gz"))) {
                bytes = inflateGzip(bytes);
                EXPECT_FALSE(bytes.isEmpty()) << name.toStdString() << " is not a gzip file";
            }
            EXPECT_TRUE(body(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())))
                << folder.toStdString() << "/" << part << "/" << name.toStdString();
            ++count;
        }
    }
    return count;
}

}  // namespace qp::test
