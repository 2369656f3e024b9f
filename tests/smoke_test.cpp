/*
 * Raises one failure through td::fail and checks the text it carries.
 */
#include <gtest/gtest.h>

#include "platform/failure.h"

TEST(Failure, CarriesItsText) {
    try {
        td::fail(td::failure::illegalFunctionCall);
    } catch (const td::Failure& f) {
        EXPECT_EQ(f.text(), "Illegal function call");
    }
}
