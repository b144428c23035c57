// The format's value readers over elements: each checks its arguments, reads through the
// module's translator and copies the value out only when the read succeeded.

#include "ZKCommon.h"
#include "ZKDocument.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathTransformation.h>
#include <ZELPlatform/ZELMathVector.h>
#include <ZELPlatform/ZELRawCollint.h>
#include <ZELPlatform/ZELResult.h>

#include <cstdlib>

namespace {

using Translator = ZELKelvoLightTranslatorServices;

// Checks element and out, runs read (which returns the translator's result) and gives its code:
// ZK_S_OK, or ZK_E_FAIL with "element NAME (line N) holds no VALUE".
template <class Out, class Read>
int ReadValue(const char* function, const zk_element* element, Out* out, const char* value,
              Read&& read) noexcept {
    // Both pointers are checked before read runs, so the readers' lambdas use the node and their
    // output without checks of their own.
    if (element == nullptr || out == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {element == nullptr ? "element is NULL" : "the output is NULL"});
    }
    return zk::Guarded(function, [&] {
        const long result = read(element->node);
        // Told apart before the general test, since E_OUTOFMEMORY is negative too and would
        // otherwise be reported as an element that holds no such value.
        if (result == E_OUTOFMEMORY) {
            return zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
        }
        if (result < 0) {
            char line[24];
            return zk::Fail(function, ZK_E_FAIL,
                            {"element ", element->node->GetName().ConvertToChar(), " (line ",
                             zk::Number(static_cast<unsigned>(element->node->GetLine()), line),
                             ") holds no ", value});
        }
        return ZK_S_OK;
    });
}

// Writes three consecutive doubles starting at into, which must have room for them. zk_read_vector
// uses it for a whole vector, zk_read_matrix4x3 for one column at a time.
void PutColumn(const ZELMathVector& column, double* into) {
    into[0] = column.x;
    into[1] = column.y;
    into[2] = column.z;
}

} // namespace

extern "C" {

int zk_read_point(const zk_element* element, double xyz[3]) {
    return ReadValue("zk_read_point", element, xyz, "3D point", [&](ZELLightXmlElementItf* node) {
        ZELMathPoint point;
        const long result = Translator::TranslateKelvo3DPoint(node, point);
        // The point is read into a local first, so the caller's array keeps its old contents when
        // the read fails.
        if (result >= 0) {
            xyz[0] = point.x, xyz[1] = point.y, xyz[2] = point.z;
        }
        return result;
    });
}

int zk_read_vector(const zk_element* element, double xyz[3]) {
    return ReadValue("zk_read_vector", element, xyz, "3D vector", [&](ZELLightXmlElementItf* node) {
        ZELMathVector vector;
        const long result = Translator::TranslateKelvo3DVector(node, vector);
        if (result >= 0) {
            PutColumn(vector, xyz);
        }
        return result;
    });
}

int zk_read_point2d(const zk_element* element, double xy[2]) {
    return ReadValue("zk_read_point2d", element, xy, "2D point", [&](ZELLightXmlElementItf* node) {
        ZELMathPoint2D point;
        const long result = Translator::TranslateKelvo2DPoint(node, point);
        if (result >= 0) {
            xy[0] = point.x, xy[1] = point.y;
        }
        return result;
    });
}

// Fills the twelve numbers column by column: 0 to 2, 3 to 5 and 6 to 8 are the columns of the 3x3
// part, and 9 to 11 the translation. A pure shift by (5, 6, 7) gives 1,0,0, 0,1,0, 0,0,1, 5,6,7.
int zk_read_matrix4x3(const zk_element* element, double matrix[12]) {
    return ReadValue("zk_read_matrix4x3", element, matrix, "4x3 matrix",
                     [&](ZELLightXmlElementItf* node) {
                         ZELMathTransformation placement;
                         const long result = Translator::TranslateKelvo4x3Matrix(node, placement);
                         if (result >= 0) {
                             ZELMath3x3Matrix columns;
                             // One vector is reused for all four parts, so each must be stored by
                             // PutColumn before the next Get call overwrites it.
                             ZELMathVector column;
                             placement.GetMatrix(columns);
                             columns.GetFirstColumn(column);
                             PutColumn(column, matrix);
                             columns.GetSecondColumn(column);
                             PutColumn(column, matrix + 3);
                             columns.GetThirdColumn(column);
                             PutColumn(column, matrix + 6);
                             placement.GetVector(column);
                             PutColumn(column, matrix + 9);
                         }
                         return result;
                     });
}

int zk_read_color(const zk_element* element, float rgba[4]) {
    return ReadValue("zk_read_color", element, rgba, "colour", [&](ZELLightXmlElementItf* node) {
        // Four locals take the components, and rgba is written in the order red, green, blue,
        // alpha only after the read succeeded.
        float red = 0, green = 0, blue = 0, alpha = 0;
        const long result = Translator::TranslateKelvoRGBAColor(node, red, green, blue, alpha);
        if (result >= 0) {
            rgba[0] = red, rgba[1] = green, rgba[2] = blue, rgba[3] = alpha;
        }
        return result;
    });
}

int zk_read_render_style(const zk_element* element, unsigned int* style) {
    return ReadValue("zk_read_render_style", element, style, "render style",
                     [&](ZELLightXmlElementItf* node) {
                         return Translator::TranslateKelvoRenderStyle(node, *style);
                     });
}

int zk_read_integer_list(const zk_element* element, int** values, size_t* count) {
    static const char* const function = "zk_read_integer_list";
    // ReadValue checks element and values but knows nothing of count, so it is checked here first.
    if (count == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"count is NULL"});
    }
    return ReadValue(function, element, values, "integer list", [&](ZELLightXmlElementItf* node) {
        *values = nullptr;
        *count = 0;
        ZELRawCollint list;
        const long result = Translator::TranslateIntegerList(node->GetValue(), list);
        // Both outputs are already cleared at this point. An empty list that was read without
        // error therefore succeeds with null and 0, and no memory is allocated for it.
        if (result < 0 || list.Size() == 0) {
            return result;
        }
        const auto size = static_cast<std::size_t>(list.Size());
        // The list is local to this call, so the caller gets an array of its own, which it has to
        // release.
        int* copy = static_cast<int*>(std::malloc(size * sizeof(int)));
        if (copy == nullptr) {
            // ReadValue turns this into ZK_E_OUTOFMEMORY with its message; *values and *count stay
            // null and 0.
            return E_OUTOFMEMORY;
        }
        for (std::size_t index = 0; index < size; ++index) {
            // The list counts from 1 and the array from 0: with three values, copy[0] to copy[2]
            // take list[1] to list[3].
            copy[index] = list[static_cast<int>(index) + 1];
        }
        *values = copy;
        *count = size;
        return S_OK;
    });
}

} // extern "C"
