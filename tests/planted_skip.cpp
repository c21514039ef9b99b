// A QtTest program that skips, for the outcome ctest is told (tests/qtest_outcome.h): run with
// `skips` alone it is skipped, run whole it passes beside its skip, and under CI either fails.
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include "qtest_outcome.h"

class PlantedSkip : public QObject {
    Q_OBJECT
  private slots:
    void passes() { QVERIFY(true); }
    void skips() { QSKIP("planted"); }
};

QUILLO_QTEST_CORE_MAIN(PlantedSkip)

#include "planted_skip.moc"
