// A leak made in a slot, as the window's and the reading's code would make one: the sanitizer
// build's leak check must report it with the suppressions the tests run with. Qt's frames below
// the slot must not hide it.
#include <QCoreApplication>
#include <QTimer>

namespace {

char* volatile kept = nullptr;

[[gnu::noinline]] void plantedLeak() {
    kept = new char[123];
    kept = nullptr;  // the only pointer to it is gone
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] {
        plantedLeak();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
