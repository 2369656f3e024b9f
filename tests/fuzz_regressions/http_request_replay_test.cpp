// The fuzz target of a browser's request head, replayed on the inputs that once
// broke it.
#define TD_FUZZ_REPLAY
#define LLVMFuzzerTestOneInput replayHttpRequestInput
#include "../../fuzz/http_request_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include <gtest/gtest.h>

#include "fuzz_regressions/replay.h"

namespace td::line {
namespace {

// A head cut off after some of its fields once kept them, as if read.
TEST(HttpRequestFuzzRegressions, KeptInputsEndNormally) {
    td::testing::replayAll("http_request_fuzz", replayHttpRequestInput);
}

}  // namespace
}  // namespace td::line
