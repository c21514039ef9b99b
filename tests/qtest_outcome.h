// How a QtTest program ends, for ctest: as QTest ends it (the number of failures), except that a
// run whose every test function skipped ends with 77 (ctest's skipped, through SKIP_RETURN_CODE),
// and that under CI (CI set) a skip fails: a test skips only for something missing, which CI has
// installed. QTest alone ends a skipped run with 0, a pass.
#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>
#include <QXmlStreamReader>
#include <cstdio>
#include <cstdlib>

namespace quillo::test {

inline constexpr int kSkipped = 77;

// The test functions run (but initTestCase and cleanupTestCase) and those of them that skipped,
// read from QTest's JUnit report; the test case as a whole counts as skipped when
// initTestCase skipped, as then nothing else runs.
struct QtestTally {
    int run = 0;
    int skipped = 0;
    bool wholeSkipped = false;
};

inline QtestTally tallyReport(const QString& path) {
    QtestTally tally;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return tally;
    QXmlStreamReader xml(&file);
    QString testCase;
    bool caseSkipped = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"testcase") {
            testCase = xml.attributes().value(QStringLiteral("name")).toString();
            caseSkipped = false;
        } else if (xml.isStartElement() && xml.name() == u"skipped") {
            caseSkipped = true;
        } else if (xml.isEndElement() && xml.name() == u"testcase") {
            if (testCase == u"initTestCase") {
                tally.wholeSkipped = caseSkipped;
            } else if (testCase != u"cleanupTestCase") {
                ++tally.run;
                if (caseSkipped) ++tally.skipped;
            }
        }
    }
    return tally;
}

inline int runQtest(QObject& test, int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // What only lists, or names its own output, is QTest's own.
    for (const QString& argument : arguments.mid(1))
        if (argument == u"-functions" || argument == u"-datatags" || argument == u"-help" ||
            argument == u"-o")
            return QTest::qExec(&test, arguments);
    QTemporaryFile report;
    if (!report.open()) return QTest::qExec(&test, arguments);
    report.close();
    arguments << QStringLiteral("-o") << QStringLiteral("-,txt") << QStringLiteral("-o")
              << report.fileName() + QStringLiteral(",junitxml");
    const int failures = QTest::qExec(&test, arguments);
    if (failures != 0) return failures;
    const QtestTally tally = tallyReport(report.fileName());
    const bool anySkipped = tally.wholeSkipped || tally.skipped > 0;
    if (anySkipped && std::getenv("CI") != nullptr) {
        std::fprintf(stderr, "a test skipped under CI: what it needs is missing\n");
        return 1;
    }
    return tally.wholeSkipped || (tally.run > 0 && tally.skipped == tally.run) ? kSkipped : 0;
}

}  // namespace quillo::test

// QTEST_MAIN, with the outcome above. Widgets tests get a QApplication, as QTEST_MAIN gives them.
#define QUILLO_QTEST_MAIN(TestObject)                      \
    int main(int argc, char** argv) {                      \
        QApplication app(argc, argv);                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);           \
        TestObject test;                                   \
        QTEST_SET_MAIN_SOURCE_PATH                         \
        return ::quillo::test::runQtest(test, argc, argv); \
    }

#define QUILLO_QTEST_CORE_MAIN(TestObject)                 \
    int main(int argc, char** argv) {                      \
        QCoreApplication app(argc, argv);                  \
        TestObject test;                                   \
        QTEST_SET_MAIN_SOURCE_PATH                         \
        return ::quillo::test::runQtest(test, argc, argv); \
    }
