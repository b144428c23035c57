/*
 * Writes 2D and 3D viewpoints into XML elements, reads them back and compares them as text made by
 * Describe. The readers fill a viewpoint that the caller supplies, so the reader tests start from
 * known values and check which of them changed, after a failure too. Two values are stored in
 * another form: the zoom as its reciprocal, the visualized height, and the target of a 3D
 * viewpoint as its distance from the eye. A 3D round trip is therefore exact only for a target on
 * the line of sight, and the last test shows what happens to another one.
 */
#include "ZELSceneTestSupport.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DViewpoint.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using Gen = ZELKelvoLightGeneratorServices;
using Tr = ZELKelvoLightTranslatorServices;

// The expected texts of the 2D reader tests repeat this wording and order, so both have to change
// together.
std::string Describe(const ZEL2DViewpoint& viewpoint) {
    const ZELMathPoint2Df origin = viewpoint.GetOrigin();
    return "origin " + FloatsText({origin.x, origin.y}) + " zoom " +
           FloatsText({viewpoint.GetZoom()});
}

// Prints the target beside the eye and the sight, which shows whether the reader has rebuilt it.
// The projection appears as its number: 1 for perspective and 0 for parallel. The last four
// numbers are field of view, zoom, near plane and far plane, in that order.
std::string Describe(const ZEL3DViewpoint& viewpoint) {
    const ZELMathPointf& eye = viewpoint.GetOrigin();
    const ZELMathDirectionf& sight = viewpoint.GetSight();
    const ZELMathDirectionf& up = viewpoint.GetUpDirection();
    const ZELMathPointf target = viewpoint.GetTarget();
    return "projection " + std::to_string(viewpoint.GetProjectionType()) + " eye " +
           FloatsText({eye.x, eye.y, eye.z}) + " sight " + FloatsText({sight.x, sight.y, sight.z}) +
           " up " + FloatsText({up.x, up.y, up.z}) + " target " +
           FloatsText({target.x, target.y, target.z}) + " fov/zoom/near/far " +
           FloatsText({viewpoint.GetFieldOfView(), viewpoint.GetZoom(), viewpoint.GetNearPlane(),
                       viewpoint.GetFarPlane()});
}

// Stores the components as given, without scaling, so a test can also start from a direction such
// as (9, 9, 9) whose length is not 1.
ZELMathDirectionf Direction(float x, float y, float z) {
    ZELMathDirectionf direction;
    direction.x = x;
    direction.y = y;
    direction.z = z;
    return direction;
}

// The zoom comes first: Make2D(5, 7, 7) has the zoom 5 and the origin (7, 7).
ZEL2DViewpoint Make2D(float zoom, float x, float y) {
    ZEL2DViewpoint viewpoint;
    viewpoint.SetZoom(zoom);
    viewpoint.SetOrigin(ZELMathPoint2Df(x, y));
    return viewpoint;
}

// The target is set on its own and need not lie on the line of sight; the last round trip depends
// on that. Field of view, zoom and clipping planes stay those of a new viewpoint: 45, 1, 0.1 and
// 1000.
ZEL3DViewpoint Make3D(ZELProjectionType projection, ZELMathPointf eye, ZELMathDirectionf sight,
                      ZELMathDirectionf up, ZELMathPointf target) {
    ZEL3DViewpoint viewpoint;
    viewpoint.SetProjectionType(projection);
    viewpoint.SetOrigin(eye);
    viewpoint.SetSight(sight);
    viewpoint.SetUpDirection(up);
    viewpoint.SetTarget(target);
    return viewpoint;
}

// The eye at (0, 0, 10) looking down the z axis at the origin.
ZEL3DViewpoint LookingAtOrigin(ZELProjectionType projection) {
    // The eye is 10 away from the target, the targetDistance that the writer test expects.
    return Make3D(projection, ZELMathPointf(0, 0, 10), Direction(0, 0, -1), Direction(0, 1, 0),
                  ZELMathPointf(0, 0, 0));
}

// ---- 2D viewpoint -----------------------------------------------------------------------------

TEST(Viewpoint2D, WritesVisualizedHeightAndPosition) {
    ZELLightXmlElement element;
    ASSERT_EQ(Gen::CreateKelvo2DViewpoint(Make2D(2, 1.5f, -3), "View", element), S_OK);
    EXPECT_STREQ(element.GetItf()->GetName().ConvertToChar(), "View");
    EXPECT_EQ(AttributesOf(element.GetItf()), (TextPairs{{"visualizedHeight", "0.5"}}));
    EXPECT_EQ(ChildTextsOf(element.GetItf()), (TextPairs{{"Position", "1.5 -3"}}));
}

// Each zoom is written and read back at once. For 3 the height is 0.3333333333, and the reciprocal
// of that, about 3.0000000003, rounds to the float 3. Zoom 0 is the one row that does not survive:
// it comes back as 1.
TEST(Viewpoint2D, ZoomIsStoredAsItsReciprocal) {
    struct Case {
        float zoom;
        const char* visualizedHeight;
        float zoomReadBack;
    };
    const Case cases[] = {
        {2, "0.5", 2},
        {3, "0.3333333333", 3},
        {0, "1.0", 1}, // no reciprocal: written as a height of 1
        {-4, "-0.25", -4},
        // The reciprocal of the float nearest 0.1 taken in double, to ten digits.
        {0.1f, "9.999999851", 0.1f},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement element;
        ASSERT_EQ(Gen::CreateKelvo2DViewpoint(Make2D(c.zoom, 0, 0), "View", element), S_OK);
        EXPECT_STREQ(element.GetAttribute(VISUALIZED_HEIGHT_S).ConvertToChar(), c.visualizedHeight)
            << c.zoom;
        ZEL2DViewpoint read;
        ASSERT_EQ(Tr::TranslateKelvo2DViewpoint(element.GetItf(), read), S_OK);
        // The comparison is exact on purpose: ten digits of the height have to be enough to give
        // the same float again.
        EXPECT_EQ(read.GetZoom(), c.zoomReadBack) << c.zoom;
    }
}

// The name is checked before the element is touched, so nothing is left behind in it.
TEST(Viewpoint2D, WriterRefusesAnEmptyName) {
    ZELLightXmlElement element;
    EXPECT_EQ(Gen::CreateKelvo2DViewpoint(Make2D(2, 1, 1), "", element), E_FAIL);
    EXPECT_EQ(element.GetItf()->GetName().GetLengthInChar(), 0);
    EXPECT_EQ(element.GetItf()->GetAttributeCount(), 0);
    EXPECT_EQ(element.GetItf()->GetChildCount(), 0);
}

TEST(Viewpoint2D, ReaderCases) {
    struct Case {
        const char* xml;
        long result;
        const char* viewpointAfter; // from a viewpoint with origin (7, 7) and zoom 5
    };
    // The zoom is 1 divided by the height, so 0.25 gives 4 and 2 gives 0.5. A height of 0 gives
    // infinity here, whereas the 3D reader keeps the zoom that the viewpoint had.
    const Case cases[] = {
        {"<V visualizedHeight='0.25'><Position>1.5 -3</Position></V>", S_OK,
         "origin 1.5 -3 zoom 4"},
        {"<V visualizedHeight='0'/>", S_OK, "origin 0 0 zoom inf"},
        // Without a Position child the origin becomes (0, 0).
        {"<V visualizedHeight='2'><Other>1 1</Other></V>", S_OK, "origin 0 0 zoom 0.5"},
        // The last Position wins; one whose text cannot be read leaves the origin as it was.
        {"<V visualizedHeight='1'><Position>1 2</Position><Position>3 4</Position></V>", S_OK,
         "origin 3 4 zoom 1"},
        {"<V visualizedHeight='1'><Position>1 2</Position><Position/></V>", S_OK,
         "origin 1 2 zoom 1"},
        // Without a height the origin is still set, the zoom is not.
        {"<V><Position>1 2</Position></V>", E_FAIL, "origin 1 2 zoom 5"},
        {"<V visualizedHeight=''><Position>1 2</Position></V>", E_FAIL, "origin 1 2 zoom 5"},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement root = ParseXml(c.xml);
        // None of these start values is a default, so a field that was left alone can be told from
        // one that was reset to 0 or 1.
        ZEL2DViewpoint viewpoint = Make2D(5, 7, 7);
        EXPECT_EQ(Tr::TranslateKelvo2DViewpoint(root.GetItf(), viewpoint), c.result) << c.xml;
        EXPECT_EQ(Describe(viewpoint), c.viewpointAfter) << c.xml;
    }
}

// A child that comes back as null fails the whole reading, where the light reader would pass over
// it. The origin is set only after the children have been scanned: the first Position, 1 2, was
// readable and still does not reach the viewpoint.
TEST(Viewpoint2D, ReaderFailsOnNullElementOrUnreadableChild) {
    ZEL2DViewpoint viewpoint = Make2D(5, 7, 7);
    EXPECT_EQ(Tr::TranslateKelvo2DViewpoint(nullptr, viewpoint), E_INVALIDARG);

    ZELLightXmlElement root =
        ParseXml("<V visualizedHeight='1'><Position>1 2</Position><Position>3 4</Position></V>");
    std::vector<ZELLightXmlElementItf*> children = ChildrenOf(root.GetItf());
    // With false the position stays at the null child, so the reader has to stop there by itself.
    PartlyReadableNode node(root.GetItf(), {children[0], nullptr, children[1]}, false);
    EXPECT_EQ(Tr::TranslateKelvo2DViewpoint(&node, viewpoint), E_FAIL);
    // The same viewpoint went through both calls, so this one check shows that neither of them
    // changed it.
    EXPECT_EQ(Describe(viewpoint), "origin 7 7 zoom 5");
}

// ---- 3D viewpoint -----------------------------------------------------------------------------

TEST(Viewpoint3D, WritesAttributesAndChildrenInOrder) {
    ZEL3DViewpoint perspective = LookingAtOrigin(ZELPerspectiveProjection);
    perspective.SetFieldOfView(45);
    perspective.SetNearPlane(0.5f);
    perspective.SetFarPlane(200);
    ZELLightXmlElement element;
    ASSERT_EQ(Gen::CreateKelvo3DViewpoint(perspective, "Camera", element), S_OK);
    EXPECT_STREQ(element.GetItf()->GetName().ConvertToChar(), "Camera");
    // The target itself is not written, only its distance from the eye: from (0, 0, 10) to (0, 0,
    // 0) it is 10.
    EXPECT_EQ(AttributesOf(element.GetItf()), (TextPairs{{"xsi:type", "PerspectiveViewpointType"},
                                                         {"fieldOfView", "45"},
                                                         {"targetDistance", "10"},
                                                         {"nearPlaneDistance", "0.5"},
                                                         {"farPlaneDistance", "200"}}));
    // Right is sight x up made a direction.
    const TextPairs children = {
        {"Position", "0 0 10"}, {"Sight", "0 0 -1"}, {"Right", "1 0 0"}, {"Up", "0 1 0"}};
    // For the sight (0, 0, -1) and the up direction (0, 1, 0) the first component of the product
    // is 0 * 0 - (-1) * 1 = 1 and the other two are 0.
    EXPECT_EQ(ChildTextsOf(element.GetItf()), children);

    // The parallel viewpoint has the same location and clipping planes, so only the type and one
    // attribute differ: visualizedHeight, 1 / 4 = 0.25, takes the place of fieldOfView.
    ZEL3DViewpoint parallel = LookingAtOrigin(ZELParallelProjection);
    parallel.SetZoom(4);
    parallel.SetNearPlane(0.5f);
    parallel.SetFarPlane(200);
    ZELLightXmlElement parallelElement;
    ASSERT_EQ(Gen::CreateKelvo3DViewpoint(parallel, "Camera", parallelElement), S_OK);
    EXPECT_EQ(AttributesOf(parallelElement.GetItf()),
              (TextPairs{{"xsi:type", "ParallelViewpointType"},
                         {"visualizedHeight", "0.25"},
                         {"targetDistance", "10"},
                         {"nearPlaneDistance", "0.5"},
                         {"farPlaneDistance", "200"}}));
    EXPECT_EQ(ChildTextsOf(parallelElement.GetItf()), children);
}

TEST(Viewpoint3D, NumbersAreWrittenUnconverted) {
    ZEL3DViewpoint viewpoint = LookingAtOrigin(ZELPerspectiveProjection);
    viewpoint.SetFieldOfView(0.785f); // an angle in radians stays the number it is
    ZELLightXmlElement element;
    ASSERT_EQ(Gen::CreateKelvo3DViewpoint(viewpoint, "Camera", element), S_OK);
    // This is the float nearest 0.785 in ten significant digits; a conversion to degrees would
    // give about 45.
    EXPECT_STREQ(element.GetAttribute(FIELD_OF_VIEW_S).ConvertToChar(), "0.7850000262");

    ZEL3DViewpoint parallel = LookingAtOrigin(ZELParallelProjection);
    // Zoom 0 has no reciprocal, so the height is written as 1.0, as it is for a 2D viewpoint.
    parallel.SetZoom(0);
    ZELLightXmlElement parallelElement;
    ASSERT_EQ(Gen::CreateKelvo3DViewpoint(parallel, "Camera", parallelElement), S_OK);
    EXPECT_STREQ(parallelElement.GetAttribute(VISUALIZED_HEIGHT_S).ConvertToChar(), "1.0");
}

// The two refusals come at different points: an empty name before anything is written, an unknown
// projection after the name has been set. A caller therefore cannot take every failed element for
// an untouched one.
TEST(Viewpoint3D, WriterRefusesEmptyNameAndUnknownProjection) {
    ZELLightXmlElement unnamed;
    EXPECT_EQ(Gen::CreateKelvo3DViewpoint(LookingAtOrigin(ZELPerspectiveProjection), "", unnamed),
              E_FAIL);
    EXPECT_EQ(unnamed.GetItf()->GetName().GetLengthInChar(), 0);
    EXPECT_EQ(unnamed.GetItf()->GetAttributeCount(), 0);

    // A projection with no element form leaves the element with its name only.
    ZELLightXmlElement element;
    EXPECT_EQ(Gen::CreateKelvo3DViewpoint(LookingAtOrigin(static_cast<ZELProjectionType>(2)),
                                          "Camera", element),
              E_FAIL);
    EXPECT_STREQ(element.GetItf()->GetName().ConvertToChar(), "Camera");
    EXPECT_EQ(element.GetItf()->GetAttributeCount(), 0);
    EXPECT_EQ(element.GetItf()->GetChildCount(), 0);
}

// The type is compared exactly, so a small first letter is refused, and so are an empty and a
// missing type. The light reader behaves differently and takes an unknown type as directional.
TEST(Viewpoint3D, RefusesOtherTypesAndLeavesTheViewpointUntouched) {
    const char* const elements[] = {
        "<V xsi:type='CustomViewpoint3DType' fieldOfView='30' targetDistance='1'/>",
        "<V fieldOfView='30' targetDistance='1'/>",
        "<V xsi:type='' fieldOfView='30' targetDistance='1'/>",
        "<V xsi:type='perspectiveViewpointType' fieldOfView='30' targetDistance='1'/>",
    };
    for (const char* xml : elements) {
        ZELLightXmlElement root = ParseXml(xml);
        // The start is a parallel viewpoint that differs from a new one, so a reader that set the
        // projection or reset a value before it refused the type would show up here.
        ZEL3DViewpoint viewpoint = LookingAtOrigin(ZELParallelProjection);
        const std::string before = Describe(viewpoint);
        EXPECT_EQ(Tr::TranslateKelvo3DViewpoint(root.GetItf(), viewpoint), E_FAIL) << xml;
        EXPECT_EQ(Describe(viewpoint), before) << xml;
    }
    ZEL3DViewpoint viewpoint;
    EXPECT_EQ(Tr::TranslateKelvo3DViewpoint(nullptr, viewpoint), E_INVALIDARG);
}

// The reader works in steps, and a failure leaves the earlier ones in place: first the projection
// type, then targetDistance, then the location from the children, and last fieldOfView or
// visualizedHeight. The failing rows each stop at a different step, which their expected texts
// show.
TEST(Viewpoint3D, ReaderCases) {
    struct Case {
        const char* xml;
        long result;
        const char* viewpointAfter; // from a new viewpoint (perspective, eye at the origin,
                                    // sight (0 0 -1), up (0 1 0), target (0 0 -1), 45 1 0.1 1000)
    };
    // The target is the eye plus targetDistance times the sight at length 1: from the eye 1 1 1
    // with the sight 1 0 0 and the distance 2 it is 3 1 1. A sight of 0 0 -2 is scaled for this
    // sum only and is kept as it was read. The Right child has no effect, as the values 9 9 9
    // show, and nearPlaneDistance='abc' counts as missing.
    const Case cases[] = {
        // The target is rebuilt on the line of sight, targetDistance from the eye.
        {"<V xsi:type='PerspectiveViewpointType' fieldOfView='60' targetDistance='5'"
         " nearPlaneDistance='2' farPlaneDistance='50'>"
         "<Position>0 0 0</Position><Sight>1 0 0</Sight><Right>9 9 9</Right><Up>0 0 1</Up></V>",
         S_OK,
         "projection 1 eye 0 0 0 sight 1 0 0 up 0 0 1 target 5 0 0 fov/zoom/near/far 60 1 2 50"},
        // Without Sight and Up the platform's default direction (1 0 0) is used for both; the
        // clipping planes are optional and the viewpoint keeps its own.
        {"<V xsi:type='PerspectiveViewpointType' fieldOfView='30' targetDistance='2'>"
         "<Position>1 1 1</Position></V>",
         S_OK,
         "projection 1 eye 1 1 1 sight 1 0 0 up 1 0 0 target 3 1 1 "
         "fov/zoom/near/far 30 1 0.100000001 1000"},
        // A sight of another length still puts the target targetDistance from the eye.
        {"<V xsi:type='PerspectiveViewpointType' fieldOfView='30' targetDistance='10'>"
         "<Sight>0 0 -2</Sight></V>",
         S_OK,
         "projection 1 eye 0 0 0 sight 0 0 -2 up 1 0 0 target 0 0 -10 "
         "fov/zoom/near/far 30 1 0.100000001 1000"},
        {"<V xsi:type='ParallelViewpointType' visualizedHeight='0.5' targetDistance='1'"
         " nearPlaneDistance='abc'/>",
         S_OK,
         "projection 0 eye 0 0 0 sight 1 0 0 up 1 0 0 target 1 0 0 "
         "fov/zoom/near/far 45 2 0.100000001 1000"},
        // A height of 0 has no zoom: the viewpoint keeps its own.
        {"<V xsi:type='ParallelViewpointType' visualizedHeight='0' targetDistance='1'/>", S_OK,
         "projection 0 eye 0 0 0 sight 1 0 0 up 1 0 0 target 1 0 0 "
         "fov/zoom/near/far 45 1 0.100000001 1000"},
        // Without targetDistance only the projection type is set.
        {"<V xsi:type='ParallelViewpointType' visualizedHeight='0.5'>"
         "<Position>1 2 3</Position></V>",
         E_FAIL,
         "projection 0 eye 0 0 0 sight 0 0 -1 up 0 1 0 target 0 0 -1 "
         "fov/zoom/near/far 45 1 0.100000001 1000"},
        // Without the field of view (or the height) the location is already set.
        {"<V xsi:type='PerspectiveViewpointType' targetDistance='1'><Position>1 2 3</Position>"
         "</V>",
         E_FAIL,
         "projection 1 eye 1 2 3 sight 1 0 0 up 1 0 0 target 2 2 3 "
         "fov/zoom/near/far 45 1 0.100000001 1000"},
        {"<V xsi:type='ParallelViewpointType' targetDistance='1' fieldOfView='30'/>", E_FAIL,
         "projection 0 eye 0 0 0 sight 1 0 0 up 1 0 0 target 1 0 0 "
         "fov/zoom/near/far 45 1 0.100000001 1000"},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement root = ParseXml(c.xml);
        // Each row gets a new viewpoint, because a failed reading can leave some values changed
        // and would carry them into the next row.
        ZEL3DViewpoint viewpoint;
        EXPECT_EQ(Tr::TranslateKelvo3DViewpoint(root.GetItf(), viewpoint), c.result) << c.xml;
        EXPECT_EQ(Describe(viewpoint), c.viewpointAfter) << c.xml;
    }
}

// The reading fails although the position moves on and a good Position follows the null child. The
// children are read before the location is set, so eye, sight, up and target are still those of a
// new viewpoint, and so is the zoom.
TEST(Viewpoint3D, ReaderFailsOnAnUnreadableChildWithTheProjectionSet) {
    ZELLightXmlElement root = ParseXml("<V xsi:type='ParallelViewpointType' visualizedHeight='1'"
                                       " targetDistance='1'><Position>1 2 3</Position></V>");
    PartlyReadableNode node(root.GetItf(), {nullptr, ChildrenOf(root.GetItf())[0]}, true);
    ZEL3DViewpoint viewpoint;
    EXPECT_EQ(Tr::TranslateKelvo3DViewpoint(&node, viewpoint), E_FAIL);
    EXPECT_EQ(Describe(viewpoint), "projection 0 eye 0 0 0 sight 0 0 -1 up 0 1 0 target 0 0 -1 "
                                   "fov/zoom/near/far 45 1 0.100000001 1000");
}

// ---- Round trips through XML text -------------------------------------------------------------

TEST(ViewpointRoundTrip, Every2DViewpointReadsBackTheSame) {
    // The numbers test the text form: 0.1f and 1e-7f have no short exact value, -123456.7f needs
    // many digits, and 3.4e38f is close to the largest float. Zoom 0 cannot be among them, since
    // it reads back as 1.
    const ZEL2DViewpoint viewpoints[] = {
        Make2D(2, 1.5f, -3),
        Make2D(3, 0.1f, 1e-7f),
        Make2D(1, -123456.7f, 3.4e38f),
        Make2D(0.125f, 0, 0),
    };
    for (const ZEL2DViewpoint& viewpoint : viewpoints) {
        ZELLightXmlElement element;
        ASSERT_EQ(Gen::CreateKelvo2DViewpoint(viewpoint, "View", element), S_OK);
        // The start values of 9 occur in no row, so a value that the reader failed to set would
        // show in the comparison.
        ZEL2DViewpoint read = Make2D(9, 9, 9);
        ASSERT_EQ(Tr::TranslateKelvo2DViewpoint(ThroughXmlText(element).GetItf(), read), S_OK);
        EXPECT_EQ(Describe(read), Describe(viewpoint));
    }
}

TEST(ViewpointRoundTrip, Every3DViewpointReadsBackTheSame) {
    // Takes the viewpoint by value and returns the changed copy, so it can wrap the temporaries in
    // the table. Its numbers come in the order in which Describe prints them.
    auto withOptics = [](ZEL3DViewpoint viewpoint, float fieldOfView, float zoom, float nearPlane,
                         float farPlane) {
        viewpoint.SetFieldOfView(fieldOfView);
        viewpoint.SetZoom(zoom);
        viewpoint.SetNearPlane(nearPlane);
        viewpoint.SetFarPlane(farPlane);
        return viewpoint;
    };
    // Each target lies on the line of sight and each sight has the length 1, because only the
    // distance is stored. In the fourth row the eye (1, 2, 3) plus 1.5 along (1, 0, 0) gives (2.5,
    // 2, 3); in the last row 0.25 - 8 gives the -7.75 of the target.
    const ZEL3DViewpoint viewpoints[] = {
        ZEL3DViewpoint(),
        withOptics(LookingAtOrigin(ZELPerspectiveProjection), 0.785f, 1, 0.01f, 1e6f),
        withOptics(LookingAtOrigin(ZELParallelProjection), 45, 3, 0.1f, 1000),
        withOptics(Make3D(ZELPerspectiveProjection, ZELMathPointf(1, 2, 3), Direction(1, 0, 0),
                          Direction(0, 0, 1), ZELMathPointf(2.5f, 2, 3)),
                   90, 1, 0.5f, 20),
        withOptics(Make3D(ZELParallelProjection, ZELMathPointf(-0.1f, 0.25f, 1e5f),
                          Direction(0, -1, 0), Direction(1, 0, 0),
                          ZELMathPointf(-0.1f, -7.75f, 1e5f)),
                   45, 0.001f, 1, 2),
    };
    for (const ZEL3DViewpoint& viewpoint : viewpoints) {
        ZELLightXmlElement element;
        ASSERT_EQ(Gen::CreateKelvo3DViewpoint(viewpoint, "Camera", element), S_OK);
        // The viewpoint to be filled starts with a location that no row has, so eye, sight, up and
        // target have to come from the element.
        ZEL3DViewpoint read = Make3D(ZELParallelProjection, ZELMathPointf(9, 9, 9),
                                     Direction(9, 9, 9), Direction(9, 9, 9), ZELMathPointf());
        // The zoom of a perspective viewpoint and the field of view of a parallel one are not
        // in the element: start from the viewpoint's own.
        read.SetZoom(viewpoint.GetZoom());
        // Both setters have to run before the reading, which then replaces the one value that the
        // element does carry.
        read.SetFieldOfView(viewpoint.GetFieldOfView());
        ASSERT_EQ(Tr::TranslateKelvo3DViewpoint(ThroughXmlText(element).GetItf(), read), S_OK);
        EXPECT_EQ(Describe(read), Describe(viewpoint));
    }
}

// The written distance is the length from (0, 0, 0) to (0, 5, 0), which is 5, and the direction to
// the target is lost. The reader goes 5 along the sight (1, 0, 0) and arrives at (5, 0, 0), so the
// sight decides where the target ends up.
TEST(ViewpointRoundTrip, ATargetOffTheLineOfSightReadsBackOnIt) {
    const ZEL3DViewpoint viewpoint =
        Make3D(ZELPerspectiveProjection, ZELMathPointf(0, 0, 0), Direction(1, 0, 0),
               Direction(0, 0, 1), ZELMathPointf(0, 5, 0));
    ZELLightXmlElement element;
    ASSERT_EQ(Gen::CreateKelvo3DViewpoint(viewpoint, "Camera", element), S_OK);
    EXPECT_STREQ(element.GetAttribute(TARGET_DISTANCE_S).ConvertToChar(), "5");
    ZEL3DViewpoint read;
    ASSERT_EQ(Tr::TranslateKelvo3DViewpoint(ThroughXmlText(element).GetItf(), read), S_OK);
    const ZELMathPointf target = read.GetTarget();
    EXPECT_EQ(FloatsText({target.x, target.y, target.z}), "5 0 0");
}

} // namespace
