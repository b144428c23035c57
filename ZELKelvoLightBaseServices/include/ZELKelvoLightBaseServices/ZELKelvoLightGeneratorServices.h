#ifndef ZELKelvoLightGeneratorServices_h
#define ZELKelvoLightGeneratorServices_h

/// @file

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>
#include <ZELPlatform/ZELLightXmlElement.h>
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
class ZELGraphicAttributeSet;
class ZELGraphicMaterial;
class ZELPixelImage;
class ZELTime;

/// Writers of the Kelvo format: each fills the element it is given, or appends a new named child
/// to it, and returns a result code (negative on failure). Nothing is thrown, nothing is kept:
/// the caller owns the tree and every object it passes in.
///
/// Threads: keeps no state; its operations may run on different threads at once, on different trees
/// and objects.
///
/// Writing a coordinate element into a tree:
/// @code
/// ZELLightXmlElement position;
/// if (ZELKelvoLightGeneratorServices::CreateKelvo3DPoint(ZELMathPointf(1, 2.5f, -3), POSITION_S,
///                                                        position) == S_OK) {
///     model.AddChild(position); // <Position>1 2.5 -3</Position>
/// }
/// @endcode
class ZEL_KELVO_EXPORT ZELKelvoLightGeneratorServices {
public:
    /// @name Nodes, attributes and integer lists
    //@{
    /// Adds the attribute name = value.
    /// @returns S_OK, or E_FAIL when the tree refuses it.
    static long AddXmlNodeAttribute(ZELLightXmlElement& element, const ZELUnicodeString& name,
                                    const ZELUnicodeString& value);
    /// Adds the attribute name = value as "%u" text.
    /// @returns S_OK or E_FAIL.
    static long AddXmlNodeAttribute(ZELLightXmlElement& element, const ZELUnicodeString& name,
                                    unsigned int value);
    /// Adds the attribute name = value as "%g" text (widened to double).
    /// @returns S_OK or E_FAIL.
    static long AddXmlNodeAttribute(ZELLightXmlElement& element, const ZELUnicodeString& name,
                                    float value);
    /// Adds the attribute name = value as "%g" text.
    /// @returns S_OK or E_FAIL.
    static long AddXmlNodeAttribute(ZELLightXmlElement& element, const ZELUnicodeString& name,
                                    double value);

    /// Names child and appends it to parent; child then designates the new node.
    /// @returns S_OK, or E_FAIL when naming (parent untouched) or appending fails.
    static long CreateKelvoNode(ZELLightXmlElement& parent, const ZELUnicodeString& childName,
                                ZELLightXmlElement& child);
    /// Appends a new child called childName that carries one attribute.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoNodeWithAttribute(ZELLightXmlElement& parent,
                                             const ZELUnicodeString& childName,
                                             const ZELUnicodeString& attributeName,
                                             const ZELUnicodeString& attributeValue);
    /// As above with the caller's child, which then designates the appended node.
    static long CreateKelvoNodeWithAttribute(ZELLightXmlElement& parent,
                                             const ZELUnicodeString& childName,
                                             const ZELUnicodeString& attributeName,
                                             const ZELUnicodeString& attributeValue,
                                             ZELLightXmlElement& child);
    /// Appends a new child called childName whose text value is value.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                         const ZELUnicodeString& childName,
                                         const ZELUnicodeString& value);
    /// As above with the caller's child, which then designates the appended node.
    static long CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                         const ZELUnicodeString& childName,
                                         const ZELUnicodeString& value, ZELLightXmlElement& child);
    /// Appends a new child whose value is value as "%u" text.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                         const ZELUnicodeString& childName, unsigned int value);
    /// Appends a new child whose value is value as "%g" text (widened to double).
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                         const ZELUnicodeString& childName, float value);
    /// Appends a new child whose value is value as "%g" text.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                         const ZELUnicodeString& childName, double value);
    /// Appends every entry of list to text as "%d" followed by one space.
    /// @returns S_OK; E_OUTOFMEMORY (text then holds the entries appended before).
    static long CreateListOfUnsignedInt(const ZELRawCollint& list, ZELUnicodeString& text);
    //@}

    /// @name Points and vectors: coordinate elements ("%.10g", one space between numbers)
    //@{
    /// Names element and sets its value to the coordinates of the point, vector or direction.
    /// @returns S_OK; E_FAIL for an empty name (element untouched); E_OUTOFMEMORY or E_FAIL when
    ///     the numbers or the value cannot be had.
    static long CreateKelvo2DPoint(const ZELMathPoint2D& point, const ZELUnicodeString& name,
                                   ZELLightXmlElement& element);
    static long CreateKelvo2DVector(const ZELMathVector2D& vector, const ZELUnicodeString& name,
                                    ZELLightXmlElement& element);
    static long CreateKelvo2DPoint(const ZELMathPoint2Df& point, const ZELUnicodeString& name,
                                   ZELLightXmlElement& element);
    static long CreateKelvo2DVector(const ZELMathVector2Df& vector, const ZELUnicodeString& name,
                                    ZELLightXmlElement& element);
    static long CreateKelvo3DPoint(const ZELMathPoint& point, const ZELUnicodeString& name,
                                   ZELLightXmlElement& element);
    static long CreateKelvo3DVector(const ZELMathVector& vector, const ZELUnicodeString& name,
                                    ZELLightXmlElement& element);
    static long CreateKelvo3DVector(const ZELMathDirection& direction, const ZELUnicodeString& name,
                                    ZELLightXmlElement& element);
    static long CreateKelvo3DPoint(const ZELMathPointf& point, const ZELUnicodeString& name,
                                   ZELLightXmlElement& element);
    static long CreateKelvo3DVector(const ZELMathVectorf& vector, const ZELUnicodeString& name,
                                    ZELLightXmlElement& element);
    static long CreateKelvo3DVector(const ZELMathDirectionf& direction,
                                    const ZELUnicodeString& name, ZELLightXmlElement& element);
    //@}

    /// @name Planes and 4x3 matrices
    //@{
    /// The axis as origin and three directions ("%.10g"), the directions replaced by the nearest
    /// isometry when they are none (by the identity when they are dependent).
    /// @returns S_OK; E_FAIL for an empty name.
    static long CreateKelvo4x3Matrix(const ZELMathAxis& axis, const ZELUnicodeString& name,
                                     ZELLightXmlElement& element);
    /// The transformation as three matrix columns and the translation ("%.15g"), the matrix
    /// replaced by the nearest isometry when it is none (by the identity when it is singular).
    /// @returns S_OK; E_FAIL for an empty name.
    static long CreateKelvo4x3Matrix(const ZELMathTransformation& transformation,
                                     const ZELUnicodeString& name, ZELLightXmlElement& element);
    /// The plane as "a b c d" with (a, b, c) its normal and d = -(origin . normal).
    /// @returns S_OK; E_FAIL for an empty name.
    static long CreateKelvoPlane(const ZELMathPlane& plane, const ZELUnicodeString& name,
                                 ZELLightXmlElement& element);
    //@}

    /// @name Viewpoints
    //@{
    /// A 2D viewpoint: visualizedHeight and a Position child.
    /// @returns S_OK; E_FAIL for an empty name or a refused attribute or child.
    static long CreateKelvo2DViewpoint(const ZEL2DViewpoint& viewpoint,
                                       const ZELUnicodeString& name, ZELLightXmlElement& element);
    /// A perspective or parallel 3D viewpoint with Position, Sight, Right and Up children.
    /// @returns S_OK; E_FAIL for an empty name, another projection type or a refused attribute or
    ///     child.
    static long CreateKelvo3DViewpoint(const ZEL3DViewpoint& viewpoint,
                                       const ZELUnicodeString& name, ZELLightXmlElement& element);
    //@}

    /// @name Light sources
    //@{
    /// A directional, point or spot light element.
    /// @returns S_OK; E_INVALIDARG for a null light; E_FAIL when a part cannot be written.
    static long CreateKelvoLightSource(ZEL3DLightSourceRep* light, const ZELUnicodeString& name,
                                       ZELLightXmlElement& element);
    //@}

    /// @name Colours: xsi:type "RGBAColorType" and components on the scale 0 to 1 ("%.4g")
    //@{
    /// Integer components on the scale 0 to 255; -1 in red, green or blue is written as -1.
    /// @returns S_OK; E_FAIL when a component attribute is refused.
    static long CreateKelvoRGBAColor(int red, int green, int blue, int alpha,
                                     const ZELUnicodeString& name, ZELLightXmlElement& element);
    /// Floating components, written unchanged.
    /// @returns S_OK; E_FAIL for an empty name (element untouched) or a refused component
    ///     attribute.
    static long CreateKelvoRGBAColor(float red, float green, float blue, float alpha,
                                     const ZELUnicodeString& name, ZELLightXmlElement& element);
    /// Integer components on the scale 0 to 255, no alpha.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoRGBColor(int red, int green, int blue, const ZELUnicodeString& name,
                                    ZELLightXmlElement& element);
    /// Floating components, no alpha.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoRGBColor(float red, float green, float blue,
                                    const ZELUnicodeString& name, ZELLightXmlElement& element);
    //@}

    /// @name Graphic attributes and render style
    //@{
    /// visible and selectable.
    /// @returns S_OK; S_FALSE, element untouched, when the set is shown and selectable; E_FAIL when
    ///     an attribute cannot be written.
    static long CreateKelvoGeneralAttributes(const ZELGraphicAttributeSet& attributes,
                                             const ZELUnicodeString& name,
                                             ZELLightXmlElement& element);
    /// A Color child, lineType and thickness.
    /// @returns S_OK; E_FAIL when a part cannot be written.
    static long CreateKelvoLineAttributes(const ZELGraphicAttributeSet& attributes,
                                          const ZELUnicodeString& name,
                                          ZELLightXmlElement& element);
    /// A Color child and the symbolType of symbol.
    /// @returns S_OK; E_FAIL when a part cannot be written.
    static long CreateKelvoPointAttributes(const ZELGraphicAttributeSet& attributes,
                                           unsigned int symbol, const ZELUnicodeString& name,
                                           ZELLightXmlElement& element);
    /// A Color child.
    /// @returns S_OK; E_FAIL when a part cannot be written.
    static long CreateKelvoSurfaceAttributes(const ZELGraphicAttributeSet& attributes,
                                             const ZELUnicodeString& name,
                                             ZELLightXmlElement& element);
    /// The render style text of the low byte of style as the element's value.
    /// @returns S_OK; E_FAIL when the value cannot be set.
    static long CreateKelvoRenderStyle(unsigned int style, const ZELUnicodeString& name,
                                       ZELLightXmlElement& element);
    //@}

    /// @name Materials
    //@{
    /// Three colour children and six coefficients.
    /// @returns S_OK; E_INVALIDARG for a null material; E_FAIL when a colour child or a coefficient
    ///     cannot be written.
    static long CreateKelvoBasicMaterialType(const ZELGraphicMaterial* material,
                                             const ZELUnicodeString& name,
                                             ZELLightXmlElement& element);
    /// The basic material, then the texture attributes; texture is the document's reference to the
    /// image.
    /// @returns S_OK; E_INVALIDARG for a null material; E_FAIL when it has no texture image or a
    ///     part cannot be written.
    static long CreateKelvoTextureMaterialType(const ZELGraphicMaterial* material,
                                               const ZELUnicodeString& name,
                                               const ZELUnicodeString& texture,
                                               ZELLightXmlElement& element);
    //@}

    /// @name Pixel images
    //@{
    /// id, xsi:type, a base64 Pixels child, format, width and height.
    /// @returns S_OK; E_FAIL for a null image or pixels that cannot be encoded (no partial pixels
    ///     are written).
    static long CreateKelvoPixelImage(ZELPixelImage* image, const ZELUnicodeString& name,
                                      unsigned int id, ZELLightXmlElement& element);
    /// Not implemented: E_NOTIMPL for every input, element untouched.
    static long CreateKelvoImage(ZELPixelImage* image, const ZELUnicodeString& name,
                                 unsigned int id, ZELLightXmlElement& element);
    //@}

    /// @name Document header
    //@{
    /// Appends SchemaVersion, Title, Author (the current user, or "Unknown"), Generator and Created
    /// (today's date) to header.
    /// @returns S_OK; E_FAIL when a child is refused (later children are not written).
    static long CreateKelvoHeader(ZELLightXmlElement& header, const ZELUnicodeString& title,
                                  const ZELUnicodeString& generator);
    /// As above with the clock and the user name given: Created is the local date of now, and
    /// Author is *author, or "Unknown" when author is null or empty (the system supplied none).
    /// @returns S_OK; E_FAIL, nothing written, when now has no calendar date; E_FAIL when a child
    ///     is refused (later children are not written).
    static long CreateKelvoHeader(ZELLightXmlElement& header, const ZELUnicodeString& title,
                                  const ZELUnicodeString& generator, const ZELTime& now,
                                  const ZELUnicodeString* author);
    //@}

    /// @name Product structure
    //@{
    /// Adds id ("%u") and name to element.
    /// @returns S_OK, or E_FAIL when one cannot be written (the other still is).
    static long CreateKelvoEntityType(ZELLightXmlElement& element, const ZELUnicodeString& name,
                                      unsigned int id);
    /// Adds id and name and a PLM_ExternalID child holding name.
    /// @returns S_OK, or E_FAIL when a part cannot be written.
    static long CreateKelvoReferenceType(ZELLightXmlElement& element, const ZELUnicodeString& name,
                                         unsigned int id);
    /// Adds id and name and the IsAggregatedBy and IsInstanceOf link children.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoInstanceType(ZELLightXmlElement& element, const ZELUnicodeString& name,
                                        unsigned int aggregatedBy,
                                        const ZELUnicodeString& instanceOf, unsigned int id);
    /// As above with the instanced reference given by its id, written as "%u".
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoInstanceType(ZELLightXmlElement& element, const ZELUnicodeString& name,
                                        unsigned int aggregatedBy, unsigned int instanceOf,
                                        unsigned int id);
    /// Appends an InstanceRep child with its links to parent.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoInstanceRepType(ZELLightXmlElement& parent, const ZELUnicodeString& name,
                                           unsigned int aggregatedBy,
                                           const ZELUnicodeString& instanceOf, unsigned int id);
    /// As above with the instanced representation given by its id, written as "%u".
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoInstanceRepType(ZELLightXmlElement& parent, const ZELUnicodeString& name,
                                           unsigned int aggregatedBy, unsigned int instanceOf,
                                           unsigned int id);
    /// Appends a ReferenceRep child to parent.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoReferenceRepType(ZELLightXmlElement& parent,
                                            const ZELUnicodeString& name, unsigned int id,
                                            const ZELUnicodeString& format,
                                            const ZELUnicodeString& associatedFile);
    /// Appends a ReferenceRep child with version, and the V_discipline, V_usage and V_nature
    /// children when all three texts are non-empty.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoReferenceRepType(
        ZELLightXmlElement& parent, const ZELUnicodeString& name, unsigned int id,
        const ZELUnicodeString& format, const ZELUnicodeString& version,
        const ZELUnicodeString& associatedFile, const ZELUnicodeString& discipline,
        const ZELUnicodeString& usage, const ZELUnicodeString& nature);
    /// Appends a RepFormat child to parent.
    /// @returns S_OK or E_FAIL.
    static long CreateKelvoRepFormatType(ZELLightXmlElement& parent, unsigned int owner,
                                         const ZELUnicodeString& format,
                                         const ZELUnicodeString& associatedFile);
    //@}
};

#endif
