#pragma once

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <string>

#include "tests/support/test_files.h"

namespace kelo::test {

/// The temporary folder of the whole test process. The players' web engines run threads that
/// read the environment at any moment, and glibc's getenv is not safe against a setenv in
/// another thread: so TMPDIR is set once, before the application and its threads start, and
/// tests empty this folder instead of pointing TMPDIR elsewhere.
inline const std::string& ProcessFolder() {
    static const TempFolder folder;  // removed as the process ends
    return folder.Path();
}

/// What TMPDIR names: the players' run folders go here.
inline std::string ProcessTempFolder() {
    return ProcessFolder() + "tmp/";
}

/// Removes whatever an earlier test left in the temporary folder.
inline void EmptyProcessTempFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(ProcessTempFolder())) {
        std::filesystem::remove_all(entry.path());
    }
}

/// Sets TMPDIR, and the runtime folder Qt would otherwise make inside it, before any thread;
/// the tests' own scratch folders go beside it.
inline void SetUpProcessTempFolder() {
    std::filesystem::create_directory(ProcessTempFolder());
    const std::string scratch = ProcessFolder() + "scratch";
    std::filesystem::create_directory(scratch);
    qputenv("KELO_TEST_SCRATCH", QByteArray::fromStdString(scratch));
    const std::string runtime = ProcessFolder() + "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    qputenv("TMPDIR", QByteArray::fromStdString(ProcessTempFolder()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
}

}  // namespace kelo::test

/// QTEST_MAIN for widget tests, with the process's temporary folder set up first.
#define KELO_QTEST_MAIN_WITH_TEMP_FOLDER(TestObject)     \
    int main(int argc, char** argv) {                    \
        kelo::test::SetUpProcessTempFolder();            \
        QApplication application(argc, argv);            \
        application.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject test;                                 \
        QTEST_SET_MAIN_SOURCE_PATH                       \
        return QTest::qExec(&test, argc, argv);          \
    }
