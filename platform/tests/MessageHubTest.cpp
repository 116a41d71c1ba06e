/*
 * Drives the message hub from several threads and checks order, results, time-outs, ownership of
 * parameter blocks, shutdown and prompts. A handler is registered for a receiver and a message
 * number; Post queues a message and returns, while Send waits for the handler's result. By default
 * the hub runs handlers on a thread of its own, and in CallerPumps mode they run when the test
 * thread calls PumpMessages. Tests often send kDone last, as a barrier: once it returns, the
 * messages queued before it have been dealt with and their effects can be read without a lock.
 */
#include "platform/MessageHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SyncTestUtil.h"
#include "platform/Prompt.h"
#include "platform/Worker.h"

namespace kesto {
namespace {

using testing::EventuallyTrue;

constexpr UINT kReadMessage = 1149;
constexpr UINT kFrameChanged = 0x806B;
constexpr UINT kDone = 1611;

// A parameter block that counts its frees.
struct Request {
  explicit Request(std::atomic<int>* frees, int n = 0) : freed(frees), number(n) {}
  ~Request() { ++*freed; }
  // Not owned: the counter belongs to the test and must outlive each block. It is atomic because
  // blocks may be freed on the hub's thread.
  std::atomic<int>* freed;
  int number;
};

TEST(MessageHub, PostsRunOnTheHubThreadInArrivalOrder) {
  QueueMessageHub hub;
  ReceiverId frame = hub.AddReceiver("main frame");
  std::vector<std::pair<WPARAM, LPARAM>> seen;  // only touched on the hub thread
  std::atomic<int> offThread{0};
  hub.SetHandler(frame, kFrameChanged, [&](Message& m) {
    if (!hub.IsHubThread()) ++offThread;
    seen.emplace_back(m.wParam, m.lParam);
    return LRESULT(0);
  });
  std::vector<std::thread> posters;
  for (WPARAM sender = 0; sender < 4; ++sender)
    posters.emplace_back([&, sender] {
      for (LPARAM frameNumber = 0; frameNumber < 200; ++frameNumber)
        EXPECT_TRUE(hub.Post(frame, kFrameChanged, sender, frameNumber));
    });
  for (auto& t : posters) t.join();
  hub.Send(frame, kDone, 0, 0);  // queued behind every post: all are handled when it returns

  EXPECT_EQ(0, offThread.load());
  ASSERT_EQ(800u, seen.size());
  // Order is promised within one sender only, so each has its own last number. Starting at -1
  // makes 0 the first one expected, and 4 senders with 200 posts each give the 800 above.
  std::vector<LPARAM> last(4, -1);
  for (auto [sender, frameNumber] : seen) {
    EXPECT_EQ(last[sender] + 1, frameNumber) << "sender " << sender;
    last[sender] = frameNumber;
  }
}

TEST(MessageHub, SendWaitsForTheResultAndCallsDirectlyOnTheHubThread) {
  QueueMessageHub hub;
  ReceiverId frame = hub.AddReceiver();
  std::thread::id handlerThread;
  hub.SetHandler(frame, kReadMessage, [&](Message& m) {
    handlerThread = std::this_thread::get_id();
    return LRESULT(m.wParam * 10 + m.lParam);
  });
  // A handler that sends to its own hub: a direct call, never a wait on itself.
  hub.SetHandler(frame, kDone, [&](Message& m) { return hub.Send(frame, kReadMessage, m.wParam, 1) + 1; });

  // The test thread is not the hub's, so this send is queued and waits: 7 * 10 + 2 = 72.
  EXPECT_EQ(LRESULT(72), hub.Send(frame, kReadMessage, 7, 2));
  EXPECT_NE(std::this_thread::get_id(), handlerThread);
  std::thread::id hubThread = handlerThread;
  LRESULT nested = 0;
  // The outer send comes from a foreign thread and is queued; the one inside the handler is a
  // direct call. That gives 4 * 10 + 1 = 41, and the handler adds 1 to make 42.
  std::thread([&] { nested = hub.Send(frame, kDone, 4, 0); }).join();
  EXPECT_EQ(LRESULT(42), nested);
  EXPECT_EQ(hubThread, handlerThread);

  EXPECT_EQ(0, hub.Send(frame, 999, 0, 0)) << "no handler";
  EXPECT_EQ(0, hub.Send(frame + 100, kReadMessage, 1, 1)) << "no receiver";
}

TEST(MessageHub, TheReceiverOwnsThePostedBlock) {
  std::atomic<int> freed{0};
  // Declared outside the hub's scope to show that a taken block survives the hub, and after the
  // counter so that the counter is still there when the block is freed.
  std::unique_ptr<Request> kept;
  {
    QueueMessageHub hub;
    ReceiverId frame = hub.AddReceiver();
    hub.SetHandler(frame, kReadMessage, [&](Message& m) {
      if (m.wParam == 1) kept = m.block.Take<Request>();  // taken: now the handler's
      return LRESULT(m.block.Get<int>() == nullptr);       // wrong type: nothing
    });
    hub.Post(frame, kReadMessage, 1, 0, ParamBlock::Make<Request>(&freed, 11));
    hub.Post(frame, kReadMessage, 0, 0, ParamBlock::Make<Request>(&freed, 12));  // left: freed after handling
    hub.Post(frame, 4242, 0, 0, ParamBlock::Make<Request>(&freed, 13));          // no handler: freed
    // Post takes the block over even when it refuses the message, so this one is freed at once.
    EXPECT_FALSE(hub.Post(frame + 1, kReadMessage, 0, 0, ParamBlock::Make<Request>(&freed, 14)));
    hub.Send(frame, kDone, 0, 0);
    // Blocks 12, 13 and 14 are gone; 11 is held by kept and becomes the fourth when it is reset.
    EXPECT_EQ(3, freed.load());
    ASSERT_TRUE(kept);
    EXPECT_EQ(11, kept->number);
  }
  kept.reset();
  EXPECT_EQ(4, freed.load());
}

TEST(MessageHub, ShutdownFreesUnhandledBlocksAndAnswersWaitingSenders) {
  std::atomic<int> freed{0};
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);  // nothing runs until pumped
  ReceiverId frame = hub.AddReceiver();
  std::atomic<int> handled{0};
  hub.SetHandler(frame, kReadMessage, [&](Message&) { return LRESULT(++handled); });
  ReceiverId view = hub.AddReceiver();
  hub.SetHandler(view, kReadMessage, [&](Message&) { return LRESULT(++handled); });

  for (int i = 0; i < 5; ++i) hub.Post(frame, kReadMessage, 0, 0, ParamBlock::Make<Request>(&freed, i));
  hub.Post(view, kReadMessage, 0, 0, ParamBlock::Make<Request>(&freed));
  hub.RemoveReceiver(view);  // its queued message is dropped when its turn comes
  // Starts at -1 so that the 0 checked below can only have come from Send.
  LRESULT sent = -1;
  std::thread sender([&] { sent = hub.Send(frame, kReadMessage, 0, 0, ParamBlock::Make<Request>(&freed)); });
  // Waits until the sender's message is really in the queue, so that Shutdown meets a blocked
  // sender. The 7 are five posts to frame, one to view and this send.
  ASSERT_TRUE(EventuallyTrue([&] { return hub.Pending() == 7; }));
  EXPECT_EQ(0, freed.load());

  hub.Shutdown();
  // The join returns only because Shutdown releases the waiting sender; nothing is pumped in this
  // test.
  sender.join();
  EXPECT_EQ(0, sent) << "a send the hub never handled answers 0";
  EXPECT_EQ(0, handled.load());
  EXPECT_EQ(7, freed.load());
  EXPECT_FALSE(hub.Post(frame, kReadMessage, 0, 0, ParamBlock::Make<Request>(&freed)));
  // A post after shutdown is refused, and its block is freed as well, which makes 8.
  EXPECT_EQ(8, freed.load());
  EXPECT_EQ(0, hub.Send(frame + 5, kReadMessage, 0, 0));
}

TEST(MessageHub, ASendWithATimeOutLeavesItsMessageQueuedAndTouchesNothingAfterwards) {
  std::atomic<int> freed{0};
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);  // the test thread is the hub's thread
  ReceiverId frame = hub.AddReceiver();
  hub.SetHandler(frame, kReadMessage, [&](Message& m) { return LRESULT(m.wParam + 1); });

  // Nobody pumps: the sender gives up, the message and its block stay queued.
  std::optional<LRESULT> late = LRESULT(-1);
  // late starts out holding a value, so finding it empty afterwards proves that the send timed
  // out.
  std::thread([&] {
    late = hub.SendWithTimeout(frame, kReadMessage, 4, 0, ParamBlock::Make<Request>(&freed),
                               std::chrono::milliseconds(20));
  }).join();
  EXPECT_FALSE(late.has_value());
  EXPECT_EQ(1u, hub.Pending());
  EXPECT_EQ(0, freed.load());
  // The sending thread has already ended, so the hub must not write the answer to anything that
  // lived on its stack.
  hub.PumpMessages();  // handled after its sender has gone; the answer has nowhere to go
  EXPECT_EQ(1, freed.load());

  // Answered in time.
  std::optional<LRESULT> answered;
  std::thread sender([&] {
    answered = hub.SendWithTimeout(frame, kReadMessage, 6, 0, {}, std::chrono::seconds(30));
  });
  // Pumping before the message has arrived would find an empty queue and leave the sender waiting
  // for its full 30 seconds.
  ASSERT_TRUE(EventuallyTrue([&] { return hub.Pending() == 1; }));
  hub.PumpMessages();
  sender.join();
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(LRESULT(7), *answered);

  // On the hub's thread: a direct call; an unknown receiver answers 0 at once.
  EXPECT_EQ(std::optional<LRESULT>(LRESULT(9)),
            hub.SendWithTimeout(frame, kReadMessage, 8, 0, {}, std::chrono::milliseconds(0)));
  // An empty result would mean a time-out, so a held 0 tells an unknown receiver apart from a late
  // answer.
  std::optional<LRESULT> unknown;
  std::thread([&] {
    unknown = hub.SendWithTimeout(frame + 7, kReadMessage, 0, 0, {}, std::chrono::seconds(30));
  }).join();
  EXPECT_EQ(std::optional<LRESULT>(LRESULT(0)), unknown);
}

TEST(MessageHub, AHubThreadThatWaitsPumpsItsMessages) {
  // The user-interface thread waits for a worker that sends to it: pumping keeps both going.
  QueueMessageHub hub(QueueMessageHub::Mode::CallerPumps);
  ReceiverId frame = hub.AddReceiver();
  std::vector<LPARAM> order;
  hub.SetHandler(frame, kReadMessage, [&](Message& m) {
    order.push_back(m.lParam);
    return LRESULT(m.lParam + 1);
  });
  std::atomic<LRESULT> answer{0};
  HANDLE worker = CreateWorkerThread(
      [&] {
        hub.Post(frame, kReadMessage, 0, 1);
        answer = hub.Send(frame, kReadMessage, 0, 2);
        return DWORD(0);
      },
      false);
  bool ended = false;
  // Pumping alternates with waits of one millisecond, because the worker can't end until its send
  // is handled here; a single endless wait would block both threads. The limit on passes turns a
  // hang into a failed test.
  for (int i = 0; i < 20000 && !ended; ++i) {
    hub.PumpMessages();
    ended = WaitForSingleObject(worker, 1) == WAIT_OBJECT_0;
  }
  ASSERT_TRUE(ended);
  // The send carried 2 and the handler adds 1. The post came first from the same thread, so it is
  // handled first.
  EXPECT_EQ(LRESULT(3), answer.load());
  EXPECT_EQ((std::vector<LPARAM>{1, 2}), order);
  CloseHandle(worker);
  hub.PumpMessages();
  std::thread([&] { hub.PumpMessages(); }).join();  // off the hub thread: does nothing
}

TEST(MessageHub, AFailingHandlerDoesNotStopTheHub) {
  QueueMessageHub hub;
  ReceiverId frame = hub.AddReceiver();
  // The exception must stay inside the hub: the waiting sender gets 0, and the next message is
  // handled as usual.
  hub.SetHandler(frame, kReadMessage, [](Message&) -> LRESULT { throw std::runtime_error("bad request"); });
  hub.SetHandler(frame, kDone, [](Message&) { return LRESULT(5); });
  EXPECT_EQ(0, hub.Send(frame, kReadMessage, 0, 0));
  EXPECT_EQ(5, hub.Send(frame, kDone, 0, 0));
  // A null handler removes the registration, after which a send answers 0 as for any message
  // without a handler.
  EXPECT_TRUE(hub.SetHandler(frame, kDone, nullptr));
  EXPECT_EQ(0, hub.Send(frame, kDone, 0, 0));
  EXPECT_FALSE(hub.SetHandler(frame + 1, kDone, [](Message&) { return LRESULT(1); }));
}

TEST(MessageHub, AHandlerServesTheRemoteRequestOfItsSenderAndHandsItsPromptsBack) {
  QueueMessageHub hub;
  ReceiverId frame = hub.AddReceiver();
  std::atomic<int> remoteCalls{0};
  hub.SetHandler(frame, kReadMessage, [&](Message&) {
    if (IsServingRemoteRequest()) ++remoteCalls;
    return LRESULT(AskUser("Character ' ' has no font data", "Kesto", MB_OK));
  });
  hub.SetHandler(frame, kDone, [](Message&) { return LRESULT(0); });
  ScriptedPrompt prompt;
  // Only a pointer to this local object is installed, so it has to be cleared before the test
  // returns.
  SetPrompt(&prompt);
  // A send for a remote request: the prompt is answered on the hub's thread without asking, and
  // the sender's request knows of it.
  {
    RemoteRequestScope request;
    EXPECT_EQ(LRESULT(IDOK), hub.Send(frame, kReadMessage, 0, 0));
    EXPECT_EQ(request.Prompts(), std::vector<std::string>{"Character ' ' has no font data"});
    // The post may be handled after the request's scope has closed, yet it still has to count as
    // remote, so the mark must travel with the message.
    EXPECT_TRUE(hub.Post(frame, kReadMessage, 0, 0));
  }
  // The operator's own send asks as before.
  hub.Send(frame, kReadMessage, 0, 0);
  // Waits for the earlier post and send to be finished, so the counts below are final.
  hub.Send(frame, kDone, 0, 0);
  SetPrompt(nullptr);
  EXPECT_EQ(remoteCalls.load(), 2) << "the send and the post of the request";
  // AskUser ran three times: for the remote send, the remote post and the operator's send. Two of
  // these belong to the remote request.
  EXPECT_EQ(prompt.Noticed().size(), 2u);
  EXPECT_EQ(prompt.Asked().size(), 3u);
}

TEST(MessageHub, TheProcessWideHub) {
  // Without a hub installed, the free functions fail quietly: a post answers false and a send 0.
  SetMessageHub(nullptr);
  EXPECT_FALSE(PostMessage(1, kReadMessage, 0, 0));
  EXPECT_EQ(0, SendMessage(1, kReadMessage, 0, 0));
  QueueMessageHub hub;
  ReceiverId frame = hub.AddReceiver("main frame");
  EXPECT_EQ("main frame", hub.ReceiverName(frame));
  hub.SetHandler(frame, kReadMessage, [](Message& m) { return LRESULT(m.lParam); });
  SetMessageHub(&hub);
  EXPECT_TRUE(PostMessage(frame, kReadMessage, 0, 1));
  EXPECT_EQ(9, SendMessage(frame, kReadMessage, 0, 9));
  // The hub is a local object, so the process-wide pointer is cleared before it is destroyed.
  SetMessageHub(nullptr);
}

}  // namespace
}  // namespace kesto
