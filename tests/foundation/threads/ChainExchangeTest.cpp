#include "foundation/threads/ChainExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brantel::foundation
{
namespace
{
    /** Says whether it is still alive when a block reads it, and counts how many exist. */
    struct FakeChain
    {
        static constexpr int aliveMark = 0x5a5a5a5a;
        static inline std::atomic<int> instances { 0 };

        explicit FakeChain (int n) : number (n) { ++instances; }
        ~FakeChain()
        {
            mark.store (0);
            --instances;
        }

        const int number;
        std::atomic<int> mark { aliveMark };
    };
} // namespace

TEST (ChainExchange, ABlockSeesTheLatestOrNoneAndOldOnesGoOnceReleased)
{
    ChainExchange<FakeChain> exchange;
    EXPECT_EQ (exchange.acquire(), nullptr);
    exchange.release();

    exchange.publish (std::make_unique<FakeChain> (1));
    auto* held = exchange.acquire();
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->number, 1);

    // Replaced twice while a block holds the first: the one held stays, the one never taken goes.
    exchange.publish (std::make_unique<FakeChain> (2));
    exchange.publish (std::make_unique<FakeChain> (3));
    EXPECT_EQ (exchange.getNumKept(), 2u);
    EXPECT_EQ (held->mark.load(), FakeChain::aliveMark);

    exchange.release();
    exchange.collectGarbage();
    EXPECT_EQ (exchange.getNumKept(), 1u);
    EXPECT_EQ (exchange.acquire()->number, 3);
    exchange.release();

    exchange.withdrawAndWait();
    EXPECT_EQ (exchange.acquire(), nullptr);
    exchange.release();
    EXPECT_EQ (exchange.getNumKept(), 0u);
    EXPECT_EQ (FakeChain::instances.load(), 0);
}

TEST (ChainExchange, AnAudioThreadNeverHoldsAChainThatWasDeleted)
{
    ChainExchange<FakeChain> exchange;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, deadSeen { 0 }, wentBackwards { 0 };

    std::thread audio ([&]
                       {
                           int lastNumber = 0;
                           while (running.load())
                           {
                               if (auto* chain = exchange.acquire(); chain != nullptr)
                               {
                                   // A block reads its chain for a while, as the chain's stages run.
                                   for (int i = 0; i < 50; ++i)
                                       if (chain->mark.load() != FakeChain::aliveMark)
                                           ++deadSeen;
                                   if (chain->number < lastNumber)
                                       ++wentBackwards;
                                   lastNumber = chain->number;
                               }
                               exchange.release();
                               ++blocks;
                           }
                       });

    for (int n = 1; n <= 20000; ++n)
    {
        exchange.publish (std::make_unique<FakeChain> (n));
        if (n % 1000 == 0)
            exchange.withdrawAndWait();
        // At most the latest and the one a block may still hold.
        ASSERT_LE (exchange.getNumKept(), 2u);
    }

    while (blocks.load() < 1000)
        std::this_thread::yield();
    running.store (false);
    audio.join();

    EXPECT_EQ (deadSeen.load(), 0);
    EXPECT_EQ (wentBackwards.load(), 0);
    exchange.takeAll();
    EXPECT_EQ (FakeChain::instances.load(), 0);
}

} // namespace brantel::foundation
