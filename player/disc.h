// Drive 0 as the program sees it: the disc manager (QuilloCDManager), which examines the drive
// and announces its new contents with GotCD, and a location (a book's folder or file, an
// archive, a CD image) opened in the drive's place, with the opening under way and the way
// back to what was shown before when it is stopped. Without widgets: it answers in words.
#pragma once

#include <quillo/client.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvalle {

class Disc : public QObject {
    Q_OBJECT
  public:
    // Creates the disc manager, which checks drive 0; `arrived` follows from the event loop.
    explicit Disc(QObject* parent = nullptr);
    ~Disc() override;

    // Null when the disc library could not be loaded.
    quillo::_CQuilloCDHandler* manager() const { return manager_.get(); }

    // Shows `location` in drive 0's place, as a new disc would be; `stopReading` first stops
    // what is read. An opening under way is replaced by this one.
    void open(const QString& location, const std::function<void()>& stopReading);
    // Whether a location asked for is still being opened (an archive unpacks).
    bool opening() const { return !openingName_.isEmpty(); }
    // Stops the opening under way; what was shown before it is shown again.
    void cancel();

    // After `arrived`: the location now shown (empty: the drive's own disc), as the reader
    // named it, and why it could not be opened; the opening, if any, is over.
    struct Shown {
        QString location;
        QString name;
        std::string problem;
    };
    std::optional<Shown> takeShown();

    // A reason of the manager's for not opening a location, in the reader's language.
    static QString problemText(const std::string& problem);

  signals:
    void arrived();  // GotCD
    void said(const QString& text);

  private:
    quillo::ComPtr<quillo::_CQuilloCDHandler> manager_;
    std::unique_ptr<quillo::GotCDSubscription> gotCD_;
    QString openingName_;  // the location being opened, as the reader named it
    QString shownBefore_;  // the location shown when the opening began (empty: the drive's)
};

}  // namespace orvalle
