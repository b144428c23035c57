#ifndef ZELKelvoLightTranslatorServices_h
#define ZELKelvoLightTranslatorServices_h

/// @file

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>
#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUnicodeString.h>

class ZELRawCollint;
class ZELMathPoint2D;
class ZELMathPoint2Df;
class ZELMathVector2D;
class ZELMathVector2Df;
class ZELMathPoint;
class ZELMathPointf;
class ZELMathVector;
class ZELMathVectorf;
class ZELMathDirection;
class ZELMathDirectionf;
class ZELMathAxis;
class ZELMathTransformation;
class ZELMathPlane;
class ZEL2DViewpoint;
class ZEL3DViewpoint;
class ZEL3DLightSourceRep;
class ZELGraphicMaterial;
class ZELPixelImage;

/// What a reader of a number list (coordinates, a plane, a 4x3 matrix) found in the element's
/// text beside the numbers it read, for a caller that must tell a text that is no number (read
/// as 0) or numbers beyond those read (passed over) from a sound text without reading it again.
struct ZELKelvoNumberListReport {
    /// The number texts the value holds, counted up to one more than the reader reads.
    int numbers = 0;
    /// Of the numbers read, those whose texts are each a decimal number from its first byte to
    /// the space or end after it ("-1.5e3", "2."); the others are of another form ("+1", "inf",
    /// "0x1p3") or no number at all.
    int wholeNumbers = 0;
};

/// Readers of the Kelvo format: each is given the element to read (for the child searches, its
/// parent) and returns a result code: E_INVALIDARG for a null element, E_FAIL for a missing
/// required part. Child pointers found belong to the tree; objects a reader creates belong to
/// the caller. Nothing is thrown.
///
/// Threads: keeps no state; its operations may run on different threads at once, on different trees
/// and objects.
///
/// Finding a child and reading it back:
/// @code
/// ZELLightXmlElementItf* found = nullptr;
/// ZELMathPointf point;
/// if (ZELKelvoLightTranslatorServices::GetChildNodeFromName(model.GetItf(), POSITION_S, &found) ==
///         S_OK &&
///     ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(found, point) == S_OK) {
///     // point == (1, 2.5, -3)
/// }
/// @endcode
class ZEL_KELVO_EXPORT ZELKelvoLightTranslatorServices {
public:
    /// @name Attributes, child searches and integer lists
    //@{
    /// Reads the attribute as "%d" (unchanged when it is not a number or does not fit an int).
    /// @returns S_OK; ZEL_S_ATTRIBUTE_MISSING (2, a success) for a missing or empty attribute
    ///     (value unchanged); E_INVALIDARG for a null element.
    static long GetAttributeValue(ZELLightXmlElementItf* element, const ZELUnicodeString& name,
                                  int& value);
    /// Reads the attribute as "%le" rounded to the nearest float (0 when it is not a number; an
    /// infinity beyond the float range, as IEEE rounding gives).
    /// @returns S_OK; ZEL_S_ATTRIBUTE_MISSING for a missing or empty attribute (value unchanged);
    ///     E_INVALIDARG for a null element.
    static long GetAttributeValue(ZELLightXmlElementItf* element, const ZELUnicodeString& name,
                                  float& value);
    /// Reads the attribute as "%le" (unchanged when it is not a number).
    /// @returns S_OK; ZEL_S_ATTRIBUTE_MISSING for a missing or empty attribute; E_INVALIDARG for a
    ///     null element.
    static long GetAttributeValue(ZELLightXmlElementItf* element, const ZELUnicodeString& name,
                                  double& value);

    /// The first direct child called childName.
    /// @returns S_OK; S_FALSE when there is none (found left as it was); E_INVALIDARG for a null
    ///     element or found; E_FAIL when a child cannot be had.
    static long GetChildNodeFromName(ZELLightXmlElementItf* element,
                                     const ZELUnicodeString& childName,
                                     ZELLightXmlElementItf** found);
    /// The first direct child whose xsi:type is type.
    /// @returns S_OK; S_FALSE (found null); E_FAIL.
    static long GetChildNodeFromType(ZELLightXmlElementItf* element, const ZELUnicodeString& type,
                                     ZELLightXmlElementItf** found);
    /// The first direct child whose attribute equals value (a missing attribute reads as empty).
    /// @returns S_OK; S_FALSE (found null); E_FAIL.
    static long GetChildNodeFromAttributeValue(ZELLightXmlElementItf* element,
                                               const ZELUnicodeString& attributeName,
                                               const ZELUnicodeString& attributeValue,
                                               ZELLightXmlElementItf** found);
    /// The first direct child called childName whose attribute equals value.
    /// @returns S_OK; S_FALSE; E_FAIL.
    static long GetChildNodeFromNameAndAttributeValue(ZELLightXmlElementItf* element,
                                                      const ZELUnicodeString& childName,
                                                      const ZELUnicodeString& attributeName,
                                                      const ZELUnicodeString& attributeValue,
                                                      ZELLightXmlElementItf** found);
    /// The first direct child of xsi:type type whose attribute equals value.
    /// @returns S_OK; S_FALSE; E_FAIL.
    static long GetChildNodeFromTypeAndAttributeValue(ZELLightXmlElementItf* element,
                                                      const ZELUnicodeString& type,
                                                      const ZELUnicodeString& attributeName,
                                                      const ZELUnicodeString& attributeValue,
                                                      ZELLightXmlElementItf** found);
    /// Appends the space-separated "%d" numbers of text to list (an empty last number, as after
    /// trailing spaces, appends nothing).
    /// @returns S_OK; E_OUTOFMEMORY (list then holds the numbers appended before).
    static long TranslateIntegerList(const ZELUnicodeString& text, ZELRawCollint& list);
    //@}

    /// @name Points and vectors
    //@{
    /// Reads the coordinates of a coordinate element into the point or vector.
    /// @returns S_OK; E_INVALIDARG for a null element; E_FAIL, object untouched, for an empty value
    ///     or fewer numbers than the type needs.
    static long TranslateKelvo2DPoint(ZELLightXmlElementItf* element, ZELMathPoint2D& point);
    static long TranslateKelvo2DVector(ZELLightXmlElementItf* element, ZELMathVector2D& vector);
    static long TranslateKelvo2DPoint(ZELLightXmlElementItf* element, ZELMathPoint2Df& point);
    static long TranslateKelvo2DVector(ZELLightXmlElementItf* element, ZELMathVector2Df& vector);
    static long TranslateKelvo3DPoint(ZELLightXmlElementItf* element, ZELMathPoint& point);
    static long TranslateKelvo3DVector(ZELLightXmlElementItf* element, ZELMathVector& vector);
    /// Reads the coordinates into direction and makes it a unit vector ((0, 0, 0) gives (1, 0,
    /// 0)).
    /// @returns as the point readers.
    static long TranslateKelvo3DVector(ZELLightXmlElementItf* element, ZELMathDirection& direction);
    static long TranslateKelvo3DPoint(ZELLightXmlElementItf* element, ZELMathPointf& point);
    static long TranslateKelvo3DVector(ZELLightXmlElementItf* element, ZELMathVectorf& vector);
    /// Reads the coordinates into direction as they are, without normalising.
    /// @returns as the point readers.
    static long TranslateKelvo3DVector(ZELLightXmlElementItf* element,
                                       ZELMathDirectionf& direction);
    /// The readers above, which also fill report with what the text holds (emptied first, filled
    /// whenever the value is read, whatever the result).
    static long TranslateKelvo2DPoint(ZELLightXmlElementItf* element, ZELMathPoint2D& point,
                                      ZELKelvoNumberListReport& report);
    static long TranslateKelvo3DPoint(ZELLightXmlElementItf* element, ZELMathPoint& point,
                                      ZELKelvoNumberListReport& report);
    static long TranslateKelvo3DVector(ZELLightXmlElementItf* element, ZELMathDirection& direction,
                                       ZELKelvoNumberListReport& report);
    //@}

    /// @name Planes and 4x3 matrices
    //@{
    /// Origin and three directions.
    /// @returns S_OK; E_INVALIDARG; E_FAIL (axis untouched).
    static long TranslateKelvo4x3Matrix(ZELLightXmlElementItf* element, ZELMathAxis& axis);
    /// Three matrix columns and the translation.
    /// @returns S_OK; E_INVALIDARG; E_FAIL (untouched).
    static long TranslateKelvo4x3Matrix(ZELLightXmlElementItf* element,
                                        ZELMathTransformation& transformation);
    /// "a b c d" into the plane of normal (a, b, c), as read, through its point (0, 0, -d/c) on the
    /// z axis, or through its point nearest the origin when c is 0.
    /// @returns S_OK; E_INVALIDARG; E_FAIL for a zero normal or too few numbers (untouched).
    static long TranslateKelvoPlane(ZELLightXmlElementItf* element, ZELMathPlane& plane);
    /// The readers above, which also fill report as the point readers do.
    static long TranslateKelvo4x3Matrix(ZELLightXmlElementItf* element, ZELMathAxis& axis,
                                        ZELKelvoNumberListReport& report);
    static long TranslateKelvo4x3Matrix(ZELLightXmlElementItf* element,
                                        ZELMathTransformation& transformation,
                                        ZELKelvoNumberListReport& report);
    static long TranslateKelvoPlane(ZELLightXmlElementItf* element, ZELMathPlane& plane,
                                    ZELKelvoNumberListReport& report);
    //@}

    /// @name Viewpoints
    //@{
    /// Origin and zoom.
    /// @returns S_OK; E_INVALIDARG; E_FAIL without visualizedHeight.
    static long TranslateKelvo2DViewpoint(ZELLightXmlElementItf* element,
                                          ZEL2DViewpoint& viewpoint);
    /// Projection, eye, sight, up, target (targetDistance from the eye along the sight), field of
    /// view or zoom, and the near and far planes where given.
    /// @returns S_OK; E_INVALIDARG; E_FAIL for a missing or unknown xsi:type or a missing required
    ///     attribute.
    static long TranslateKelvo3DViewpoint(ZELLightXmlElementItf* element,
                                          ZEL3DViewpoint& viewpoint);
    //@}

    /// @name Light sources
    //@{
    /// Creates a new light from the element into *light; the caller owns its one reference
    /// (Release), also on E_FAIL. A missing or non-numeric attenuation or outerAngle keeps the new
    /// light's value.
    /// @returns S_OK; E_INVALIDARG (nothing created); E_OUTOFMEMORY (*light null); E_FAIL.
    static long TranslateKelvoLightSource(ZELLightXmlElementItf* element,
                                          ZEL3DLightSourceRep** light);
    //@}

    /// @name Colours
    //@{
    /// Components on the scale 0 to 255 (rounded, half down; saturated to the int range, NaN 0); a
    /// missing alpha gives 255.
    /// @returns S_OK; E_INVALIDARG; E_FAIL for a missing red, green or blue.
    static long TranslateKelvoRGBAColor(ZELLightXmlElementItf* element, int& red, int& green,
                                        int& blue, int& alpha);
    /// Floating components; a missing alpha gives 1.
    /// @returns S_OK; E_INVALIDARG; E_FAIL.
    static long TranslateKelvoRGBAColor(ZELLightXmlElementItf* element, float& red, float& green,
                                        float& blue, float& alpha);
    /// Components on the scale 0 to 255.
    /// @returns S_OK; E_INVALIDARG; E_FAIL.
    static long TranslateKelvoRGBColor(ZELLightXmlElementItf* element, int& red, int& green,
                                       int& blue);
    /// Floating components.
    /// @returns S_OK; E_INVALIDARG; E_FAIL.
    static long TranslateKelvoRGBColor(ZELLightXmlElementItf* element, float& red, float& green,
                                       float& blue);
    //@}

    /// @name Render style
    //@{
    /// 16, 1, 3, 2 or 128 from the element's text (3 for any other text).
    /// @returns S_OK; E_INVALIDARG.
    static long TranslateKelvoRenderStyle(ZELLightXmlElementItf* element, unsigned int& style);
    //@}

    /// @name Materials
    //@{
    /// Creates a new material into *material; the caller releases it.
    /// @returns S_OK; E_INVALIDARG; E_FAIL for a child that cannot be had; E_OUTOFMEMORY (*material
    ///     null).
    static long TranslateKelvoBasicMaterial(ZELLightXmlElementItf* element,
                                            ZELGraphicMaterial** material);
    /// As the basic reader, then attaches a texture made from image (shared, copied, or with an
    /// alpha channel added from the reflectivity); the material holds the texture.
    /// @returns S_OK; E_INVALIDARG (also for an image whose bytes per pixel disagree with its
    ///     format, or that lacks pixels); E_FAIL; E_OUTOFMEMORY: *material null, or, when only the
    ///     texture could not be made, the material without a texture, which is still the caller's.
    static long TranslateKelvoTextureMaterial(ZELLightXmlElementItf* element, ZELPixelImage* image,
                                              ZELGraphicMaterial** material);
    //@}

    /// @name Pixel images
    //@{
    /// Creates a new texture image into *image; the caller releases it with Destroy.
    /// @returns S_OK; E_INVALIDARG; E_FAIL for a missing format or pixels, bad sizes or too few
    ///     bytes; E_OUTOFMEMORY (*image null).
    static long TranslateKelvoPixelImage(ZELLightXmlElementItf* element, ZELPixelImage** image);
    //@}
};

#endif
