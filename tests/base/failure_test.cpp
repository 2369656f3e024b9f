/*
 * Checks that fail() throws, and that the caught Failure gives the matching message text.
 */
#include "base/failure.h"

#include <gtest/gtest.h>

TEST(Failure, CarriesItsText) {
    try {
        td::fail(td::failure::illegalFunctionCall);
        FAIL() << "fail() returned";
    } catch (const td::Failure& f) {
        EXPECT_EQ(f.text(), "Illegal function call");
    }
}
