#ifndef ZELFormatShapedText_h
#define ZELFormatShapedText_h

// The XML text shaped like the format's own that the XML benchmark parses and the reader's
// differential check reads: 400,000 elements each with an id, a name and an xsi:type attribute
// and two coordinate children, indented as the library writes.

#include <cstdio>
#include <string>

inline std::string ZELFormatShapedText() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Model xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    char element[256];
    for (int i = 1; i <= 400000; ++i) {
        std::snprintf(element, sizeof element,
                      " <Reference3D xsi:type=\"Reference3DType\" id=\"%d\" name=\"Part_%d\">\n"
                      "  <Position>%d.25 -%d.5 %d</Position>\n"
                      "  <Direction>0 0.7071067812 0.7071067812</Direction>\n"
                      " </Reference3D>\n",
                      i, i, i % 1000, i % 77, i % 13);
        text += element;
    }
    return text + "</Model>\n";
}

#endif
