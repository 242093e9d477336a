// Closing the window while a change to the presets waits for the file, in
// process on a real X server (run through the display-test runner): the
// real root widget in a real window, the AppState over a scripted engine so
// that a write's call, its confirmation and its message come exactly when a
// test says, and the real presets store, whose save waits for a real flock
// that the test holds on presets.json.lock and lets go of when it chooses.
//
// The window is asked to close as a window manager does (a delete event
// through GTK's own routing). A close that the guard lets through reaches
// a handler of the test behind it, which counts it and keeps the window,
// so that one window serves a table of cases. What the tests check is the
// order of things: the close waits for the presets, then for every write
// and dialog started meanwhile, and then goes through by itself, without
// another question.
#include "support/dialog_fixture.h"
#include "support/view_page_fixture.h"

#include <fcntl.h>
#include <functional>
#include <gdk/gdkkeysyms.h>
#include <sys/file.h>
#include <unistd.h>

namespace qel::ui::testing {
namespace {

using test::runPending;
using test::runUntil;
using test::shownWindow;

constexpr const char* kUnsaved = "Presets not saved yet";
constexpr const char* kClosing = "Closing once the presets are saved\u2026";

// A lock on presets.json.lock held through a descriptor of its own, as
// another program's: the store's saves wait for it in the kernel.
class LockHolder {
public:
    explicit LockHolder(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_GE(m_fd, 0) << path;
        EXPECT_EQ(::flock(m_fd, LOCK_EX), 0);
    }
    ~LockHolder() { letGo(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void letGo()
    {
        if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};

class QuitGuardTest : public PageFixture {
public:
    void SetUp() override
    {
        PageFixture::SetUp();
        showPage({unitInfo("A", "Stage"), unitInfo("B", "Foyer")});
        lock = std::make_unique<LockHolder>(presets->path() + ".lock");
        // Behind the guard's handler, which is connected first.
        window->signal_delete_event().connect(
            [this](GdkEventAny*) {
                ++m_closes;
                return true;
            },
            false);
    }

    void TearDown() override
    {
        lock.reset();
        PageFixture::TearDown();
    }

    // A store whose save now waits for the lock.
    void storeWhileLocked()
    {
        detach(presets->add({"Stage", PresetSettings()}));
        ASSERT_TRUE(
            runUntil([&] { return presets->saveState() == PresetSaveState::WaitingForLock; }));
    }

    // Asks the window to close, as a window manager's close button does.
    void askToClose()
    {
        window->close();
        runPending();
    }

    // No close has gone through.
    bool windowShows() const { return m_closes == 0; }

    // Lets go of the lock and waits until the store has saved.
    void letGoAndSave()
    {
        lock->letGo();
        ASSERT_TRUE(runUntil([&] { return !presets->hasUnsavedChanges(); }));
        runPending();
    }

    // The close goes through by itself, once; the window is kept for the
    // next case, with a lock held again.
    void expectClosed()
    {
        EXPECT_TRUE(runUntil([&] { return !windowShows(); })) << "the window stays";
        runPending();
        EXPECT_EQ(m_closes, 1);
        m_closes = 0;
        lock = std::make_unique<LockHolder>(presets->path() + ".lock");
    }

    // Through the question: the second close while the close waits asks at
    // once, and Keep Waiting leaves the notice.
    void keepWaiting()
    {
        askToClose();
        EXPECT_TRUE(windowShows());
        askToClose();
        answer(kUnsaved, "Keep Waiting");
        ASSERT_TRUE(runUntil([] { return shownWindow(kClosing) != nullptr; }));
    }

    // A write to the chosen units, sent and accepted by the engine.
    void writeAccepted()
    {
        detach(page().pageState().onWrite());
        if (state->allSelected()) {
            ASSERT_FALSE(engine.allWrites.empty());
            engine.allWrites.back().reply.complete({});
        } else {
            ASSERT_FALSE(engine.unitWrites.empty());
            engine.unitWrites.back().reply.complete({});
        }
        settle();
        ASSERT_TRUE(state->writePending());
    }

    // Every written unit confirms.
    void confirmWrites()
    {
        const std::set<std::string> pending = state->pendingWrites();
        for (const std::string& uuid : pending)
            engine.emit(wire::event::WriteFinished{uuid, true, ""});
        engine.answerAllLists({unitInfo("A", "Stage"), unitInfo("B", "Foyer")});
        settle();
    }

    std::unique_ptr<LockHolder> lock;

private:
    int m_closes = 0;
};

// Work the user starts while the close waits silently for the save, and how
// it ends: the close waits for it, and then needs no question.
struct Work {
    const char* name;
    std::function<void(QuitGuardTest&)> start;
    std::function<void(QuitGuardTest&)> finish;
};

const Work kWork[] = {
    {"nothing", [](QuitGuardTest&) {}, [](QuitGuardTest&) {}},
    {"a write waiting for its confirmation", [](QuitGuardTest& t) { t.writeAccepted(); },
     [](QuitGuardTest& t) {
         t.confirmWrites();
         EXPECT_TRUE(t.windowShows()) << "closed over the write's message";
         t.answer("Write complete", "OK");
     }},
    {"a write whose call is out",
     [](QuitGuardTest& t) {
         detach(t.page().pageState().onWrite());
         t.settle();
     },
     [](QuitGuardTest& t) {
         t.engine.unitWrites.back().reply.complete({});
         t.settle();
         EXPECT_TRUE(t.windowShows()) << "closed while the unit had to confirm";
         t.confirmWrites();
         t.answer("Write complete", "OK");
     }},
    {"a write refused",
     [](QuitGuardTest& t) {
         detach(t.page().pageState().onWrite());
         t.engine.unitWrites.back().reply.complete({"A is still confirming the previous write"});
         ASSERT_TRUE(runUntil([] { return shownWindow("Not written") != nullptr; }));
     },
     [](QuitGuardTest& t) { t.answer("Not written", "OK"); }},
    {"the presets dialog",
     [](QuitGuardTest& t) {
         t.page().openPresets();
         ASSERT_TRUE(runUntil([] { return shownWindow("Presets") != nullptr; }));
     },
     [](QuitGuardTest& t) { t.answer("Presets", "Close"); }},
    {"the frequency dialog",
     [](QuitGuardTest& t) {
         t.named<Gtk::Button>("Channel 1 frequency").clicked();
         ASSERT_TRUE(runUntil([] { return shownWindow("Enter Frequency") != nullptr; }));
     },
     [](QuitGuardTest& t) { t.answer("Enter Frequency", "Cancel"); }},
};

TEST_F(QuitGuardTest, ASaveDoneWithinTheFirstWaitClosesOnceTheWorkStartedMeanwhileIsDone)
{
    for (const Work& work : kWork) {
        SCOPED_TRACE(work.name);
        storeWhileLocked();
        askToClose();
        ASSERT_TRUE(windowShows()) << "closed with the preset unsaved";
        work.start(*this);
        letGoAndSave();
        if (std::string(work.name) != "nothing") {
            EXPECT_TRUE(windowShows()) << "closed with work under way";
        }
        work.finish(*this);
        expectClosed();
        EXPECT_EQ(shownWindow(kUnsaved), nullptr) << "asked, though the save was done";
        EXPECT_EQ(presets->presets().size(), 1u);
        lock->letGo();
        detach(presets->remove(0));
        ASSERT_TRUE(runUntil([&] { return !presets->hasUnsavedChanges(); }));
        lock = std::make_unique<LockHolder>(presets->path() + ".lock");
    }
}

// The user chose to keep waiting: the notice shows until the save is done;
// a write that is under way then, to one unit or to all, is confirmed and
// its message shown and dismissed before the window closes.
TEST_F(QuitGuardTest, KeepWaitingLetsAWriteUnderWayFinishBeforeClosing)
{
    for (const bool allUnits : {false, true}) {
        SCOPED_TRACE(allUnits ? "all units" : "one unit");
        state->select(allUnits ? kAllUnits : "A");
        settle();
        storeWhileLocked();
        writeAccepted();
        keepWaiting();

        letGoAndSave();
        EXPECT_EQ(shownWindow(kClosing), nullptr) << "the notice stays once the save is done";
        EXPECT_TRUE(windowShows()) << "closed before the write was confirmed";
        confirmWrites();
        EXPECT_TRUE(windowShows()) << "closed over the write's message";
        answer("Write complete", "OK");
        expectClosed();
        EXPECT_EQ(shownWindow(kUnsaved), nullptr);
    }
}

// A write's message that comes while the notice shows stands over it; the
// save done meanwhile closes the notice, and the window once the message
// is dismissed.
TEST_F(QuitGuardTest, TheLockLetGoWhileAWritesMessageShowsClosesOnceItIsDismissed)
{
    storeWhileLocked();
    writeAccepted();
    keepWaiting();
    confirmWrites();
    ASSERT_NE(shownWindow("Write complete"), nullptr);

    letGoAndSave();
    EXPECT_EQ(shownWindow(kClosing), nullptr);
    EXPECT_TRUE(windowShows());
    answer("Write complete", "OK");
    expectClosed();
}

// "Don't Quit", Escape and a click beside the notice all keep the program
// running, also once the save is done.
TEST_F(QuitGuardTest, TheNoticeLetsTheUserStay)
{
    const struct {
        const char* name;
        std::function<void(QuitGuardTest&)> stay;
    } ways[] = {
        {"Don't Quit", [](QuitGuardTest& t) { t.answer(kClosing, "Don't Quit"); }},
        {"Escape",
         [](QuitGuardTest&) {
             test::pressKey(*shownWindow(kClosing), GDK_KEY_Escape);
             ASSERT_TRUE(runUntil([] { return shownWindow(kClosing) == nullptr; }));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        storeWhileLocked();
        keepWaiting();
        way.stay(*this);
        letGoAndSave();
        runPending();
        EXPECT_TRUE(windowShows());

        // Asked again later, with nothing unsaved, the window closes at once.
        askToClose();
        EXPECT_FALSE(windowShows());
        expectClosed();
    }
}

// A save that fails while the notice shows is asked about again, and Quit
// Without Saving closes the window at once.
TEST_F(QuitGuardTest, ASaveThatFailsWhileTheNoticeShowsIsAskedAboutAgain)
{
    storeWhileLocked();
    keepWaiting();
    // A folder in place of the file makes the waiting save fail.
    const std::string file = presets->path();
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    lock->letGo();
    ASSERT_TRUE(runUntil([] { return shownWindow(kUnsaved) != nullptr; }));
    EXPECT_EQ(shownWindow(kClosing), nullptr);
    EXPECT_NE(test::findNamed<Gtk::Button>(*shownWindow(kUnsaved), "Try Again"), nullptr);
    answer(kUnsaved, "Quit Without Saving");
    expectClosed();
    ::rmdir(file.c_str());
}

} // namespace
} // namespace qel::ui::testing
