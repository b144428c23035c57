#ifndef KelvoViewerPage_h
#define KelvoViewerPage_h

// The viewer page that `kelvo view` fills with a model: one HTML file with three.js and the
// viewer's script bundled in (viewer/, built with npm at build time). It holds the text
// KELVO_VIEWER_MODEL where the model's .glb goes as base64, and KELVO_VIEWER_TITLE where the
// page's title goes.

#include <cstddef>

extern const char* const KELVO_VIEWER_MODEL;
extern const char* const KELVO_VIEWER_TITLE;

// The page's bytes and their number; 0 when kelvo was built without Node.js or without the
// viewer's npm packages (npm ci in viewer/), and so has no page.
const unsigned char* KelvoViewerPage(std::size_t& size);

#endif
