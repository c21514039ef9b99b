// What the tests share: the GLib main loop, temporary folders, fixtures and the fakes that stand
// at the seams (drive list, CD side, disc-change source).
#pragma once

#include "control_host.h"
#include "disc_manager.h"
#include "html_document.h"

#include <quillo/client.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillo::test {

namespace fs = std::filesystem;

// Runs the GLib main context until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    bool expired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(timeoutMs),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(timer);
    return done();
}

// Runs the main context for `ms` milliseconds.
inline void runFor(int ms) {
    runUntil([] { return false; }, ms);
}

// A folder that is removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quillo-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code error;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes a file below the folder, creating folders on the way; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path file = path_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }

  private:
    fs::path path_;
};

// The real DAISY books that other people wrote, used in place.
inline fs::path booksDir() {
    return fs::path(QUILLO_SOURCE_DIR) / ".." / "shared" / "books";
}

// Skips (or in CI fails) a test when the shared books are not beside the project.
#define QUILLO_REQUIRE_BOOKS()                                                            \
    do {                                                                                  \
        if (!std::filesystem::exists(::quillo::test::booksDir())) {                       \
            if (std::getenv("CI") != nullptr) FAIL() << "books missing: ../shared/books"; \
            GTEST_SKIP() << "the shared books are not beside the project";                \
        }                                                                                 \
    } while (0)

// The three-track audio CD image made with sox at build time.
inline std::string cdImageCue() {
    return std::string(QUILLO_FIXTURES_DIR) + "/cd/disc.cue";
}

// A navigation file with the given body.
inline std::string ncc(const std::string& title, const std::string& body,
                       const std::string& head = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html><head>" + head + "<title>" + title +
           "</title></head><body>" + body + "</body></html>\n";
}

// ---- Fakes at the seams ----------------------------------------------------------------------

struct FakePlatform {
    struct State {
        std::vector<platform::CdDrive> drives;
        bool driveListFails = false;
        std::map<std::string, std::optional<std::vector<std::string>>> playlists;
        int closes = 0;
        int driveListsMade = 0;
        platform::IDiscChangeSource::Handler mediaChange;
        platform::IDiscChangeSource::RemovableHandler removableChange;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    class DriveList final : public platform::IDriveList {
      public:
        explicit DriveList(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::optional<std::vector<platform::CdDrive>> cdDrives() override {
            if (state_->driveListFails) return std::nullopt;
            return state_->drives;
        }

      private:
        std::shared_ptr<State> state_;
    };

    class CdSide final : public platform::ICdSide {
      public:
        explicit CdSide(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::optional<std::vector<std::string>> playlist(const std::string& id) override {
            auto it = state_->playlists.find(id);
            return it != state_->playlists.end() ? it->second : std::vector<std::string>{};
        }
        void close() override { ++state_->closes; }

      private:
        std::shared_ptr<State> state_;
    };

    class DiscChanges final : public platform::IDiscChangeSource {
      public:
        explicit DiscChanges(std::shared_ptr<State> state) : state_(std::move(state)) {}
        ~DiscChanges() override {
            state_->mediaChange = nullptr;
            state_->removableChange = nullptr;
        }
        void start(Handler handler) override { state_->mediaChange = std::move(handler); }
        void watchRemovableMedia(RemovableHandler handler) override {
            state_->removableChange = std::move(handler);
        }

      private:
        std::shared_ptr<State> state_;
    };

    // A folder drive (a book or data disc) or a drive with a CD playlist.
    void addFolderDrive(const std::string& folder) { state->drives.push_back({folder, folder}); }
    void addAudioDrive(const std::string& id, std::optional<std::vector<std::string>> tracks) {
        state->drives.push_back({id, ""});
        state->playlists[id] = std::move(tracks);
    }
    // The disc in drive `index` changed.
    void mediaChange(int index) const {
        if (state->mediaChange) state->mediaChange(index);
    }
    // A removable medium was mounted at `mountPoint`, or left.
    void removableChange(const std::string& mountPoint, bool mounted) const {
        if (state->removableChange) state->removableChange(mountPoint, mounted);
    }

    HostServices services() const {
        HostServices services;
        auto shared = state;
        services.driveList = [shared]() -> std::unique_ptr<platform::IDriveList> {
            ++shared->driveListsMade;
            return std::make_unique<DriveList>(shared);
        };
        services.cdSide = std::make_unique<CdSide>(state);
        services.discChanges = std::make_unique<DiscChanges>(state);
        services.htmlLoader = std::make_unique<HtmlLoader>();
        return services;
    }
};

// A disc manager on the fakes, with a count of its GotCD events.
struct WatchedManager {
    explicit WatchedManager(const FakePlatform& platform)
        : manager(make<CQuilloCDHandler>(platform.services())),
          subscription(static_cast<_CQuilloCDHandler*>(manager.get()), [this] { ++gotCD; }) {}
    ComPtr<CQuilloCDHandler> manager;
    int gotCD = 0;
    GotCDSubscription subscription;
};

}  // namespace quillo::test
