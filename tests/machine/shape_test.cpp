#include "machine/shape.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/failure.h"
#include "machine/display.h"
#include "machine/macro_reader.h"
#include "machine/shape_refs.h"
#include "support/recording_canvas.h"

namespace {

using td::testing::RecordingCanvas;
using td::testing::Stroke;

// The references of this file's texts: one table, as one game has.
td::ShapeRefs& refs() {
    static td::ShapeRefs table;
    return table;
}

struct Rig {
    RecordingCanvas canvas;
    td::ShapeInterpreter shapes{canvas, refs()};

    void draw(const std::string& text) { shapes.drawShape(text); }
    // The pen in 1/256 pixel.
    int x256() const { return shapes.penX() * 256 + shapes.penFracX(); }
    int y256() const { return shapes.penY() * 256 + shapes.penFracY(); }
};

void expectPen(td::ShapeInterpreter& s, int x, int y) {
    EXPECT_EQ(s.penPosition(0), static_cast<float>(x));
    EXPECT_EQ(s.penPosition(1), static_cast<float>(y));
}

// The pen moves for headings 1, 2, 4, 8 and 16 and for the unturned pen, each
// started with a blind absolute move (fractions 128) and a blind forward move.
TEST(ShapeLanguage, WorkedExamplesOfTheTurnedPen) {
    struct Row {
        int startX, startY, angle, distance, x256, y256, endX, endY;
    };
    const Row rows[] = {
        {100, 100, 11, 5, -334, -1256, 99, 95},   {100, 100, 22, 5, -656, -1187, 97, 95},
        {100, 100, 45, 10, -2478, -1810, 90, 93}, {100, 100, 90, 20, -7009, 0, 73, 100},
        {100, 100, 180, -6, 0, -1536, 100, 94},   {320, 175, 0, 20, 0, -5120, 320, 155},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.angle);
        Rig rig;
        rig.draw("TA" + std::to_string(r.angle));
        rig.draw("BM" + std::to_string(r.startX) + "," + std::to_string(r.startY));
        const int beforeX = rig.x256(), beforeY = rig.y256();
        rig.draw("BU" + std::to_string(r.distance));
        EXPECT_EQ(rig.x256() - beforeX, r.x256);
        EXPECT_EQ(rig.y256() - beforeY, r.y256);
        expectPen(rig.shapes, r.endX, r.endY);
        EXPECT_TRUE(rig.canvas.strokes.empty());
    }
}

TEST(ShapeLanguage, TurnCoefficientsAreSinglesOfTheAspectCorrectedTurn) {
    // Heading 1: cos and sin/A of 11 degrees as the turned pen has always used them.
    Rig rig;
    rig.draw("TA11");
    rig.draw("BM100,100 BU5");
    EXPECT_EQ(rig.shapes.penFracX(), 50);
    EXPECT_EQ(rig.shapes.penFracY(), 152);
}

TEST(ShapeLanguage, ZeroMoveLeavesPenAndFractionsAlone) {
    Rig rig;
    rig.draw("TA11 BM100,100 BU5");
    const int x = rig.x256(), y = rig.y256();
    rig.draw("BU0");
    EXPECT_EQ(rig.x256(), x);
    EXPECT_EQ(rig.y256(), y);
}

TEST(ShapeLanguage, PenMayLeaveTheScreenAndStrokesStartThere) {
    // A written "-" would make the move relative: only references reach (-5, 400).
    static std::int16_t x = -5, y = 400;
    Rig rig;
    rig.draw("BM=" + refs().reference(x) + ",=" + refs().reference(y));
    expectPen(rig.shapes, -5, 400);
    rig.draw("R10");
    // Clipping is the display's: the whole stroke is handed over.
    EXPECT_EQ(rig.canvas.strokes, (std::vector<Stroke>{{-5, 400, 5, 400, 15}}));
    expectPen(rig.shapes, 5, 400);
}

TEST(ShapeLanguage, PrefixesNoDrawAndNoUpdate) {
    Rig rig;
    rig.draw("BM100,100 NR NL");
    // The tick of the opponent's tank: one unit either side, pen back in the middle.
    EXPECT_EQ(rig.canvas.strokes, (std::vector<Stroke>{{100, 100, 101, 100, 15}, {100, 100, 99, 100, 15}}));
    expectPen(rig.shapes, 100, 100);

    // Turned by 90 degrees the same tick stands upright: R becomes a move up of A.
    Rig turned;
    turned.draw("TA90 BM100,100 NR NL");
    EXPECT_EQ(turned.canvas.strokes,
              (std::vector<Stroke>{{100, 100, 100, 99, 15}, {100, 100, 100, 101, 15}}));

    // A prefix holds for one movement only, and other commands leave it pending.
    Rig once;
    once.draw("BM0,0 B C2 R5 R5");
    EXPECT_EQ(once.canvas.strokes, (std::vector<Stroke>{{5, 0, 10, 0, 2}}));
}

TEST(ShapeLanguage, SignOfTheFirstNumberMakesMRelative) {
    struct Row {
        const char* text;
        int x, y;
    };
    const Row rows[] = {
        {"M-5,13", 95, 113}, {"M+5,-7", 105, 93},   {"M 100,100", 100, 100},
        {"M 7 , 9", 7, 9},   {"M-5,-13D5", 95, 92}, {"M+0,0", 100, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Rig rig;
        rig.draw("BM100,100");
        rig.draw(r.text);
        expectPen(rig.shapes, r.x, r.y);
    }
    // An absolute move drops the pen's fractions back to the middle of the pixel.
    Rig rig;
    rig.draw("TA11 BM100,100 BU5 BM10,10");
    EXPECT_EQ(rig.shapes.penFracX(), 128);
    EXPECT_EQ(rig.shapes.penFracY(), 128);
}

TEST(ShapeLanguage, LettersNumbersAndSeparators) {
    struct Row {
        const char* text;
        int x, y;
    };
    // Each starts from the centre of the screen, (320, 175).
    const Row rows[] = {
        {"bm10,10 r5 d2", 15, 12}, {"U", 320, 174},
        {"E", 321, 174},           {"F2G1", 321, 178},
        {"H3", 317, 172},          {"U5;R5", 325, 170},
        {"\tU 5\t", 320, 170},     {"U++5", 320, 170},
        {"U-5", 320, 180},         {"U--5", 320, 170},
        {"U10000", 320, -9825},    {"U00007", 320, 168},  // five digits may end the text
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Rig rig;
        rig.draw(r.text);
        expectPen(rig.shapes, r.x, r.y);
    }
}

TEST(ShapeLanguage, ScaleOfTheTitleLetters) {
    struct Row {
        const char* scale;
        const char* text;
        int x, y;
    };
    // With S10 a unit is 10/4 pixel, the product truncated toward zero. The
    // product is 16 bits wide: 200 * 255 = 51000 wraps to -14536, a quarter of
    // which is 3634 the other way.
    const Row rows[] = {{"S10", "U20", 320, 125},    {"S10", "H5", 308, 163},
                        {"S10", "L5", 308, 175},     {"S10", "M+3,-3", 327, 168},
                        {"S255", "U200", 320, 3809}, {"S255", "R200", -3314, 175}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.scale) + " " + r.text);
        Rig rig;
        rig.draw(r.scale);
        rig.draw(r.text);
        expectPen(rig.shapes, r.x, r.y);
    }
    // The scale does not touch absolute moves.
    Rig rig;
    rig.draw("S10 BM100,100");
    expectPen(rig.shapes, 100, 100);
}

TEST(ShapeLanguage, ReferencesAreReadWhenTheTextIsInterpreted) {
    std::int16_t x = 10, y = 20;
    const std::string move = "BM=" + refs().reference(x) + ",=" + refs().reference(y);
    Rig rig;
    rig.draw(move);
    expectPen(rig.shapes, 10, 20);
    x = -300;
    y = 500;
    rig.draw(move);
    expectPen(rig.shapes, -300, 500);

    float speed = -6.0f;
    rig.draw(move + "BU=" + refs().reference(speed));
    expectPen(rig.shapes, -300, 506);
}

TEST(ShapeLanguage, ReferencedAnglesRoundHalvesToEven) {
    // Headings 2 and 6: 22.5 and 67.5 degrees turn the pen by 22 and 68.
    for (auto [angle, degrees] : {std::pair{22.5f, 22}, {67.5f, 68}, {11.25f, 11}, {-6.0f, 354}}) {
        SCOPED_TRACE(angle);
        Rig byRef, byText;
        byRef.draw("TA=" + refs().reference(angle) + " BM100,100 BU100");
        byText.draw("TA" + std::to_string(degrees) + " BM100,100 BU100");
        EXPECT_EQ(byRef.x256(), byText.x256());
        EXPECT_EQ(byRef.y256(), byText.y256());
    }
}

TEST(ShapeLanguage, FullTurnsActAsNoTurn) {
    for (const char* angle : {"TA360", "TA-360", "TA0"}) {
        SCOPED_TRACE(angle);
        Rig rig;
        rig.draw(std::string(angle) + " BM100,100 BU10");
        expectPen(rig.shapes, 100, 90);
        EXPECT_TRUE(rig.shapes.rotationOn());
    }
    // A turn of a quarter by "A" is the same as TA90.
    Rig a, ta;
    a.draw("A1 BM100,100 BU20");
    ta.draw("TA90 BM100,100 BU20");
    EXPECT_EQ(a.x256(), ta.x256());
}

TEST(ShapeLanguage, ResetTurnsRotationAndScaleOff) {
    Rig rig;
    rig.draw("TA90 S10 BM0,0 B");
    rig.shapes.resetShapeState();
    EXPECT_FALSE(rig.shapes.rotationOn());
    EXPECT_EQ(rig.shapes.scale(), 0);
    expectPen(rig.shapes, 320, 175);
    rig.draw("U10");
    expectPen(rig.shapes, 320, 165);
    EXPECT_EQ(rig.canvas.strokes.size(), 1u);  // the pending "B" went with the reset
}

TEST(ShapeLanguage, ColoursAndFillsGoToTheCanvas) {
    Rig rig;
    rig.draw("C2 D10 C4 P4,1");
    EXPECT_EQ(rig.canvas.colours, (std::vector<int>{2, 4}));
    EXPECT_EQ(rig.canvas.strokes, (std::vector<Stroke>{{320, 175, 320, 185, 2}}));
    EXPECT_EQ(rig.canvas.fills, (std::vector<td::testing::Fill>{{320, 185, 4, 1}}));
}

TEST(ShapeLanguage, SameVariableSameHandle) {
    static float a = 0, b = 0;
    EXPECT_EQ(refs().reference(a), refs().reference(a));
    EXPECT_NE(refs().reference(a), refs().reference(b));
    const std::string ref = refs().reference(a);
    ASSERT_EQ(ref.size(), 3u);
    EXPECT_EQ(ref[0], 4);
    EXPECT_NE(ref[1] | ref[2], 0);  // handle 0 names nothing
}

TEST(ShapeLanguage, ReferencedValuesBecomeSixteenBits) {
    // The conversion examples of the turned pen's angles and speeds, then the wrap.
    const std::pair<double, int> rows[] = {
        {11.25, 11}, {22.5, 22}, {33.75, 34},     {67.5, 68},         {112.5, 112},
        {-6.0, -6},  {-2.5, -2}, {70000.0, 4464}, {-65535.0, -32767}, {32768.0, -32768},
    };
    for (auto [value, expected] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(td::referencedInteger(value), expected);
    }
}

// A text that names itself with "X": its nesting must end in a failure.
const std::string& selfNamed() {
    static std::string text;
    if (text.empty()) text = "R1 X" + refs().reference(text);
    return text;
}

TEST(ShapeLanguage, XInterpretsAReferencedTextInPlace) {
    static std::string inner = "R5 D5";
    Rig rig;
    rig.draw("BM10,10 X" + refs().reference(inner) + " L5");
    inner = "U2";  // read when reached, as every reference is
    rig.draw("X" + refs().reference(inner));
    EXPECT_EQ(rig.canvas.strokes,
              (std::vector<Stroke>{
                  {10, 10, 15, 10, 15}, {15, 10, 15, 15, 15}, {15, 15, 10, 15, 15}, {10, 15, 10, 13, 15}}));
}

TEST(ShapeLanguage, FailuresAreIllegalFunctionCalls) {
    static float single = 1.0f;
    const std::string ref = refs().reference(single);
    const std::string texts[] = {
        "Z",
        "C",
        "CU5",
        "S",
        "S0",
        "S256",
        "S-1",
        "A",
        "A4",
        "TB",
        "TA361",
        "TA-361",
        "M5",
        "M5;6",
        "U=\x04\x01",                                // fewer than three bytes after "="
        std::string("U=\x09\x01\x00", 4),            // type code 9
        std::string("U=\x04\x00\x00", 4),            // handle 0
        std::string("U=\x04\xFF\xFF", 4),            // a handle never given out
        "U=" + std::string("\x02") + ref.substr(1),  // the handle of a single read as an integer
        "U123456",
        "U12345R",
        "U12345;",
        "X",
        "X" + ref,                         // a number where a text must be
        "U=" + refs().reference(selfNamed()),  // a text where a number must be
        "X" + refs().reference(selfNamed()),   // a text that interprets itself for ever
        "U;",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Rig rig;
        try {
            rig.draw(text);
            ADD_FAILURE() << "no failure";
        } catch (const td::Failure& f) {
            EXPECT_EQ(f.text(), td::failure::illegalFunctionCall);
        }
    }
}

TEST(ShapeLanguage, TextScreenRefusesShapesAndPen) {
    Rig rig;
    rig.canvas.graphics = false;
    EXPECT_THROW(rig.draw("U1"), td::Failure);
    EXPECT_THROW(rig.draw(""), td::Failure);
    EXPECT_THROW(rig.shapes.penPosition(0), td::Failure);
    rig.canvas.graphics = true;
    EXPECT_THROW(rig.shapes.penPosition(2), td::Failure);
}

}  // namespace

namespace {

// The match shapes drawn unturned from a tank at (100, 100): how many strokes
// they make and where they leave the pen.
TEST(ShapeLanguage, TheGameShapesInterpretCleanly) {
    struct Row {
        std::string text;
        std::size_t strokes;
        int endX, endY;
    };
    const std::string ownHull = "C2 D10 U20 D5 L2 M-5,+20 M+7,-5 M+7,+5 M-5,-20 L2 U10 ";
    const std::string ownMark = "C2 D15 C4 G3 R6 H3 D2";
    const std::string enemyHull = "C3 D10 U20 NR NL D10 M-5,13  NU10 ND2 M+5,-7 M+5,+7 NU10 ND2 M-5,-13D5";
    const Row rows[] = {
        {ownHull, 10, 100, 85},
        {ownHull + ownMark, 15, 100, 102},
        {enemyHull, 14, 100, 105},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Rig rig;
        rig.draw("BM100,100" + r.text);
        EXPECT_EQ(rig.canvas.strokes.size(), r.strokes);
        expectPen(rig.shapes, r.endX, r.endY);
    }
}

// The interpreter on the display it belongs to: strokes land on the active page,
// clearing the page puts the pen back in the middle and turns rotation off.
TEST(ShapeLanguage, OnTheDisplay) {
    auto display = std::make_unique<td::Display>();
    EXPECT_THROW(display->drawShape("U1"), td::Failure);  // the text screen
    display->setScreenMode(9);
    display->drawShape("C4 BM10,10 R3 TA90");
    for (int x = 10; x <= 13; ++x) EXPECT_EQ(display->page(0)[10 * td::screenWidth + x], 4) << x;
    EXPECT_EQ(display->page(0)[10 * td::screenWidth + 14], 0);
    display->clearScreen();
    EXPECT_EQ(display->penPosition(0), 320.0f);
    display->drawShape("BU10");
    EXPECT_EQ(display->penPosition(0), 320.0f);
    EXPECT_EQ(display->penPosition(1), 165.0f);
}

}  // namespace
