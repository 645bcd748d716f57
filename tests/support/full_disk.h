// A full disk for one step of a test: the step runs in a forked child whose file-size limit
// is a few bytes, so that every write past them fails as on a full disk, and the text it
// returns comes back. The test process itself writes on as before.
//
//   EXPECT_EQ(test_support::OnAFullDisk([] { return Message(); }), "The disk is full.");
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace test_support {

// What `step` returned in the child ("exception" when it threw, "child failed" when it did
// not come back). Writes beyond `bytes` of a file fail with EFBIG.
std::string OnAFullDisk(const std::function<std::string()>& step, std::uint64_t bytes = 16);

}  // namespace test_support
