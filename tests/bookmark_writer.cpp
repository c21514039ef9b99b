// Sets bookmarks in a bookmarks file one after another, as a player does when its reader sets
// them: two of these at once are two players on one file.
//   bookmark_writer FILE LABEL COUNT
#include "bookmarks.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    orvalle::BookmarkStore store(QString::fromLocal8Bit(argv[1]));
    const QString label = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLatin1(argv[3]).toInt();
    for (int i = 0; i < count; ++i) {
        QString error;
        if (!store.addBookmark(QStringLiteral("book"), QStringLiteral("Book"),
                               {{static_cast<std::size_t>(i), 0, 1.0}, label + QString::number(i)},
                               &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
