// The UI run time's building blocks on their own, without a main loop:
// futures and coroutines, the single-subscription stream, broadcasts and the
// change notifier. Completers stand in for the engine's replies, so every
// step is deterministic. The uncaught-error presenter records what would be
// shown to the user.
#include "runtime/broadcast.h"
#include "runtime/change_notifier.h"
#include "runtime/future.h"
#include "runtime/stream.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::ui {
namespace {

// The presenter lambda captures this, so TearDown swaps in an empty presenter before the fixture
// is destroyed; in between, every uncaught failure is recorded in order in uncaught.
class RuntimePrimitives : public ::testing::Test {
protected:
    void SetUp() override
    {
        setUncaughtErrorPresenter([this](const std::string& message) { uncaught.push_back(message); });
    }
    void TearDown() override { setUncaughtErrorPresenter({}); }

    std::vector<std::string> uncaught;
};

// Suspends on input until it completes, then yields its value plus one: completing the reply with
// 41 makes the result ready with 42.
Future<int> addOne(Future<int> input)
{
    const int value = co_await std::move(input);
    co_return value + 1;
}

// Awaits input and then throws, so the returned future fails only after input has completed;
// nothing here catches the throw.
Future<void> failAfter(Future<int> input)
{
    co_await std::move(input);
    throw std::runtime_error("engine went away");
}

// Wraps text in a runtime_error as an exception_ptr, the form that Completer::fail and addError
// take.
std::exception_ptr failure(const char* text)
{
    return std::make_exception_ptr(std::runtime_error(text));
}

TEST_F(RuntimePrimitives, CoroutineResumesWhenTheAwaitedFutureCompletes)
{
    Completer<int> reply;
    Future<int> result = addOne(reply.future());
    // The coroutine is still suspended inside co_await until the reply completes.
    EXPECT_FALSE(result.isReady());
    reply.complete(41);
    ASSERT_TRUE(result.isReady());
    EXPECT_EQ(result.get(), 42);
}

TEST_F(RuntimePrimitives, AReadyFutureDoesNotSuspend)
{
    // The input is already complete, so addOne runs through to co_return within the call and no
    // completer is needed.
    Future<int> result = addOne(Future<int>::ready(1));
    ASSERT_TRUE(result.isReady());
    EXPECT_EQ(result.get(), 2);
}

TEST_F(RuntimePrimitives, AFailureTravelsToTheAwaiterAndIsNotReportedTwice)
{
    Completer<int> reply;
    Future<int> result = addOne(reply.future());
    reply.fail(failure("no answer"));
    ASSERT_TRUE(result.isReady());
    EXPECT_THROW(result.get(), std::runtime_error);
    // The failure was delivered into result and observed by get(), so the presenter saw nothing.
    EXPECT_TRUE(uncaught.empty());
}

TEST_F(RuntimePrimitives, AFailureNobodyAwaitsIsReported)
{
    // Dropped before it fails, and dropped after it failed.
    Completer<int> reply;
    // Dropped while still pending: the report comes only when complete(0) resumes the coroutine
    // and it throws, which is why "engine went away" is recorded before "already failed".
    detach(failAfter(reply.future()));
    reply.complete(0);
    detach(Future<void>::failed(failure("already failed")));
    EXPECT_EQ(uncaught, (std::vector<std::string>{"engine went away", "already failed"}));
}

TEST_F(RuntimePrimitives, ASuccessNobodyAwaitsIsSilent)
{
    Completer<> reply;
    { Future<> dropped = reply.future(); }
    reply.complete();
    EXPECT_TRUE(uncaught.empty());
}

TEST_F(RuntimePrimitives, StreamKeepsItemsUntilItsListenerArrivesAndStopsAtTheEnd)
{
    StreamController<int> controller;
    // Items 1 and 2 are buffered until listen, then delivered ahead of 3; item 4 comes after close
    // and is never delivered.
    controller.add(1);
    controller.add(2);
    std::vector<int> items;
    bool done = false;
    Subscription subscription =
        controller.stream().listen([&](int item) { items.push_back(item); }, {}, [&] { done = true; });
    controller.add(3);
    controller.close();
    controller.add(4);
    EXPECT_EQ(items, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(done);
}

TEST_F(RuntimePrimitives, StreamErrorWithoutHandlerIsReported)
{
    StreamController<int> controller;
    // Only a data handler is given, so the error has nowhere to go but the presenter.
    Subscription subscription = controller.stream().listen([](int) {});
    controller.addError(failure("bad tag"));
    EXPECT_EQ(uncaught, std::vector<std::string>{"bad tag"});
}

TEST_F(RuntimePrimitives, CancellingInsideTheDataHandlerStopsDeliveryAndTellsTheProducer)
{
    StreamController<int> controller;
    bool producer_told = false;
    controller.onCancel([&] { producer_told = true; });
    std::vector<int> items;
    // Declared before listen so the handler can refer to it; cancelling during item 1 stops item 2
    // and fires onCancel.
    Subscription subscription;
    subscription = controller.stream().listen([&](int item) {
        items.push_back(item);
        subscription.cancel();
    });
    controller.add(1);
    controller.add(2);
    EXPECT_EQ(items, std::vector<int>{1});
    EXPECT_TRUE(producer_told);
}

TEST_F(RuntimePrimitives, ItemsAddedAfterACancelAreDroppedNotKept)
{
    StreamController<std::shared_ptr<int>> controller;
    Subscription subscription = controller.stream().listen([](const std::shared_ptr<int>&) {});
    subscription.cancel();
    const auto item = std::make_shared<int>(1);
    // A use_count of 1 after add shows the controller kept no copy once the subscription was
    // cancelled.
    controller.add(item);
    EXPECT_EQ(item.use_count(), 1) << "nobody will ever take it";
}

TEST_F(RuntimePrimitives, AListenerThatThrowsIsReportedAndTheStreamCarriesOn)
{
    StreamController<int> controller;
    std::vector<int> items;
    bool done = false;
    Subscription subscription = controller.stream().listen(
        [&](int item) {
            items.push_back(item);
            // Only item 1 throws; item 2 is still delivered, and close still runs the done
            // handler.
            if (item == 1) throw std::runtime_error("listener broke");
        },
        {}, [&] { done = true; });
    controller.add(1);
    controller.add(2);
    controller.close();
    EXPECT_EQ(items, (std::vector<int>{1, 2}));
    EXPECT_TRUE(done);
    EXPECT_EQ(uncaught, std::vector<std::string>{"listener broke"});
}

TEST_F(RuntimePrimitives, BroadcastReachesOnlyListenersThatSubscribedBefore)
{
    Broadcast<std::string> reports;
    // Nobody is listening yet, so this item reaches no one; a misses "three" because it is
    // cancelled, and b misses "one" because it subscribes after.
    reports.publish("before anyone");
    std::vector<std::string> first;
    std::vector<std::string> second;
    Subscription a = reports.listen([&](const std::string& r) { first.push_back(r); });
    reports.publish("one");
    Subscription b = reports.listen([&](const std::string& r) { second.push_back(r); });
    reports.publish("two");
    a.cancel();
    reports.publish("three");
    EXPECT_EQ(first, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(second, (std::vector<std::string>{"two", "three"}));
}

TEST_F(RuntimePrimitives, NotifierSkipsAListenerCancelledByAnEarlierOne)
{
    ChangeNotifier notifier;
    int calls_of_second = 0;
    Subscription second;
    // first is registered before second and cancels it while the same notifyListeners pass is
    // running, so second must be skipped.
    Subscription first = notifier.addListener([&] { second.cancel(); });
    second = notifier.addListener([&] { ++calls_of_second; });
    notifier.notifyListeners();
    EXPECT_EQ(calls_of_second, 0);
    EXPECT_FALSE(notifier.hasListeners() && second.isActive());
}

TEST_F(RuntimePrimitives, SubscriptionOutlivingItsSourceIsHarmless)
{
    Subscription subscription;
    {
        // The notifier is destroyed at the end of this scope while the subscription lives on; the
        // test passes if the later cancel does not crash.
        ChangeNotifier notifier;
        subscription = notifier.addListener([] {});
    }
    subscription.cancel();
    SUCCEED();
}

} // namespace
} // namespace qel::ui
