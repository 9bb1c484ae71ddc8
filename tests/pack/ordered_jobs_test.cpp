// Work done on several threads comes back in number order, and a failure surfaces where
// its result would have been consumed.
#include "pack/ordered_jobs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each thread count, a single thread included, must give the consumer all 100 results with the
// matching index and in ascending index order. A result passed on in the order threads finish
// would fail here.
TEST(RunOrdered, ConsumesEveryResultInOrderForAnyNumberOfThreads) {
  for (int jobs : {1, 2, 3, 8}) {
    std::vector<size_t> seen;
    pack::RunOrdered<size_t>(
        100, jobs, 4, [](size_t i) { return i * i; },
        [&](size_t i, size_t& r) {
          EXPECT_EQ(r, i * i);
          seen.push_back(i);
        });
    ASSERT_EQ(seen.size(), 100u) << jobs;
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i) << jobs;
  }
}

// Piece 17 throws in the worker. Before the exception leaves RunOrdered, the consumer must have
// taken exactly pieces 0 to 16, on one thread and on three.
TEST(RunOrdered, AFailedPieceIsThrownAfterThePiecesBeforeIt) {
  for (int jobs : {1, 3}) {
    size_t consumed = 0;
    auto run = [&] {
      pack::RunOrdered<int>(
          50, jobs, 6,
          [](size_t i) {
            if (i == 17) throw std::runtime_error("piece 17");
            return int(i);
          },
          [&](size_t, int&) { ++consumed; });
    };
    EXPECT_THROW(run(), std::runtime_error) << jobs;
    EXPECT_EQ(consumed, 17u) << jobs;
  }
}

// The consumer throws at index 3 of 1000. The exception has to leave RunOrdered, so the call
// cannot keep waiting on the rest of the work.
TEST(RunOrdered, AFailureWhileConsumingStopsTheWork) {
  EXPECT_THROW(pack::RunOrdered<int>(
                   1000, 2, 4, [](size_t i) { return int(i); },
                   [](size_t i, int&) {
                     if (i == 3) throw std::runtime_error("full disk");
                   }),
               std::runtime_error);
}

}  // namespace
